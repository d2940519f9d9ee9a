// zavrin-jack-notes: a JACK client with one MIDI output that presses the given notes once its output
// is connected, and holds them until it is ended.
//
//     zavrin-jack-notes <client name> <note> [<note> ...]
//
// The real-host test connects this client's "out" port to the plug-in and records what comes out.
// A sequencer that plays from the moment it starts races that connection: on a busy machine the
// connection can come after the note, and the recording is silent. This one waits for the connection
// on the JACK clock, lets a few cycles pass so that the server's graph surely carries it, then sends
// every note-on (channel 1, velocity 100) in one cycle and prints "notes on at frame N" once they
// went out. SIGTERM or SIGINT ends it; the notes are released by the plug-in's own end.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Cycles between the first one that sees the connection and the one that plays the notes.
constexpr int kCyclesAfterConnecting = 4;

struct Player
{
    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    std::vector<unsigned char> notes;
    int connectedCycles = 0;
    std::atomic<bool> sent{false};
    std::atomic<jack_nframes_t> sentAt{0};
};

std::atomic<bool> ending{false};

void onSignal(int)
{
    ending.store(true);
}

int process(jack_nframes_t frames, void* argument)
{
    auto& player = *static_cast<Player*>(argument);
    void* buffer = jack_port_get_buffer(player.out, frames);
    jack_midi_clear_buffer(buffer);
    if (player.sent.load(std::memory_order_relaxed))
        return 0;
    if (jack_port_connected(player.out) <= 0)
    {
        player.connectedCycles = 0;
        return 0;
    }
    if (++player.connectedCycles <= kCyclesAfterConnecting)
        return 0;
    for (const unsigned char note : player.notes)
    {
        const unsigned char message[3] = {0x90, note, 100};
        if (jack_midi_event_write(buffer, 0, message, sizeof message) != 0)
            return 0; // the buffer is full: the whole chord goes out in a later cycle
    }
    player.sentAt.store(jack_last_frame_time(player.client), std::memory_order_relaxed);
    player.sent.store(true, std::memory_order_release);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zavrin-jack-notes <client name> <note> [<note> ...]\n");
        return 64;
    }
    Player player;
    for (int i = 2; i < argc; ++i)
    {
        char* end = nullptr;
        const long note = std::strtol(argv[i], &end, 10);
        if (end == argv[i] || *end != '\0' || note < 0 || note > 127)
        {
            std::fprintf(stderr, "zavrin-jack-notes: \"%s\" is not a MIDI note (0-127)\n", argv[i]);
            return 64;
        }
        player.notes.push_back(static_cast<unsigned char>(note));
    }

    jack_status_t status{};
    player.client = jack_client_open(argv[1], JackNoStartServer, &status);
    if (player.client == nullptr)
    {
        std::fprintf(stderr, "zavrin-jack-notes: no JACK server to join (status 0x%x)\n",
                     static_cast<unsigned>(status));
        return 1;
    }
    player.out = jack_port_register(player.client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (player.out == nullptr || jack_set_process_callback(player.client, process, &player) != 0
        || jack_activate(player.client) != 0)
    {
        std::fprintf(stderr, "zavrin-jack-notes: could not set up the MIDI output\n");
        jack_client_close(player.client);
        return 1;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::printf("ready\n");
    std::fflush(stdout);

    bool reported = false;
    while (!ending.load())
    {
        if (!reported && player.sent.load(std::memory_order_acquire))
        {
            std::printf("notes on at frame %u\n", static_cast<unsigned>(player.sentAt.load()));
            std::fflush(stdout);
            reported = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    jack_deactivate(player.client);
    jack_client_close(player.client);
    return 0;
}
