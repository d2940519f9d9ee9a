#pragma once

// A small HTTP server inside the test binary, on 127.0.0.1 and a port the system picks. It records
// each request and answers with the statuses (and bodies) the test queues (200 once the queue is
// empty), after an optional delay. Its loops are bounded in count and time, and it stops by itself.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace zavrin::onlinetest
{

struct RecordedRequest
{
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

struct Answer
{
    int status = 200;
    int delayMs = 0;
};

class FakeServiceServer
{
public:
    static constexpr int kMaxRequests = 100;
    static constexpr auto kLifetime = std::chrono::seconds(60);

    FakeServiceServer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener, 8) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        thread = std::thread([this] { serve(); });
    }

    ~FakeServiceServer()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
        ::close(listener);
    }

    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }

    void queueAnswer(Answer answer, std::string body = {})
    {
        const std::lock_guard lock(mutex);
        answers.emplace_back(answer, std::move(body));
    }

    std::vector<RecordedRequest> requests() const
    {
        const std::lock_guard lock(mutex);
        return recorded;
    }

    std::size_t requestCount() const { return requests().size(); }

    // Waits (bounded) until at least n requests arrived.
    bool waitForRequests(std::size_t n, int limitMs = 10000) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < end)
        {
            if (requestCount() >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    int port = 0;

private:
    void serve()
    {
        const auto end = std::chrono::steady_clock::now() + kLifetime;
        int served = 0;
        while (!stopping && served < kMaxRequests && std::chrono::steady_clock::now() < end)
        {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0)
                continue;
            ++served;
            handle(client);
            ::close(client);
        }
    }

    // Reads with a bounded wait; false when the peer is silent or gone.
    bool readSome(int client, std::string& into)
    {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0)
            return false;
        char buffer[4096];
        const auto n = ::read(client, buffer, sizeof(buffer));
        if (n <= 0)
            return false;
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    void handle(int client)
    {
        std::string data;
        std::size_t headerEnd = std::string::npos;
        while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos && data.size() < 65536)
            if (!readSome(client, data))
                return;
        if (headerEnd == std::string::npos)
            return;
        RecordedRequest request;
        std::size_t lineEnd = data.find("\r\n");
        const std::string first = data.substr(0, lineEnd);
        const auto space1 = first.find(' ');
        const auto space2 = first.find(' ', space1 + 1);
        request.method = first.substr(0, space1);
        request.path = first.substr(space1 + 1, space2 - space1 - 1);
        std::size_t at = lineEnd + 2;
        while (at < headerEnd)
        {
            lineEnd = data.find("\r\n", at);
            const std::string line = data.substr(at, lineEnd - at);
            const auto colon = line.find(':');
            if (colon != std::string::npos)
            {
                std::string name = line.substr(0, colon);
                for (auto& c : name)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                request.headers[name] = value;
            }
            at = lineEnd + 2;
        }
        std::size_t length = 0;
        if (const auto found = request.headers.find("content-length"); found != request.headers.end())
            length = std::min<std::size_t>(std::stoul(found->second), 1 << 20);
        while (data.size() - (headerEnd + 4) < length)
            if (!readSome(client, data))
                break;
        request.body = data.substr(headerEnd + 4, length);

        Answer answer;
        std::string body;
        {
            const std::lock_guard lock(mutex);
            recorded.push_back(request);
            if (!answers.empty())
            {
                std::tie(answer, body) = answers.front();
                answers.pop_front();
            }
        }
        // A slow answer waits in short steps so that stopping the server is never held up long.
        for (int waited = 0; waited < answer.delayMs && !stopping; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string reply = "HTTP/1.1 " + std::to_string(answer.status) + " Answer\r\nContent-Length: "
                            + std::to_string(body.size()) + "\r\n";
        if (answer.status >= 300 && answer.status < 400)
            reply += "Location: " + baseUrl() + "/moved\r\n";
        reply += "Connection: close\r\n\r\n" + body;
        [[maybe_unused]] const auto written = ::write(client, reply.data(), reply.size());
    }

    int listener = -1;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::deque<std::pair<Answer, std::string>> answers;
    std::vector<RecordedRequest> recorded;
    std::thread thread;
};

} // namespace zavrin::onlinetest
