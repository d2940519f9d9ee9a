// zavrin-host-settings: writes the global settings file a plug-in instance reads when it is built,
// with following the host's tempo switched on, so that a test can run the plug-in in a real host
// the way a user who switched host sync on runs it.
//
//     zavrin-host-settings <global-settings.json>
//
// Everything else is the blank settings document. The folder is created when missing.

#include "documents/GlobalSettingsDoc.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: zavrin-host-settings <global-settings.json>\n");
        return 64;
    }
    const std::filesystem::path path(argv[1]);
    std::error_code error;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), error);
    zavrin::GlobalSettingsDoc settings = zavrin::blankGlobalSettingsDoc();
    settings.tempoSyncEnabled = true;
    settings.hostTransportEnabled = true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << zavrin::toJsonString(settings);
    out.close();
    if (!out)
    {
        std::fprintf(stderr, "zavrin-host-settings: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
