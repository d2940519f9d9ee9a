# Writes a header with the key of the embedded recordings this build decodes: a hash of every
# recording file's name and contents, so that a cache of decoded recordings made by one build is
# only ever taken by builds that embed the very same files.
#
#     cmake -DAUDIO_FOLDER=<generated/audio/samples> -DOUTPUT=<header> -P MaterialBuildKey.cmake
file(GLOB recordings RELATIVE "${AUDIO_FOLDER}" "${AUDIO_FOLDER}/*")
list(SORT recordings)
set(summary "")
foreach(recording IN LISTS recordings)
  file(SHA256 "${AUDIO_FOLDER}/${recording}" digest)
  string(APPEND summary "${recording}:${digest}\n")
endforeach()
string(SHA256 key "${summary}")
string(SUBSTRING "${key}" 0 16 key)
file(WRITE "${OUTPUT}" "// Generated from the embedded recordings: see resources/MaterialBuildKey.cmake.\n#pragma once\n\nnamespace zavrin\n{\ninline constexpr unsigned long long kMaterialBuildKey = 0x${key}ull;\n}\n")
