#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for tests of the HTTP services: it listens on a free
// port, answers every GET with the response set last (or hangs, or hangs up), or with a
// script of responses one request at a time, and counts the requests. One connection at a time, on its own thread; stops and joins when destroyed.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace km::test {

class LoopbackHttpServer {
public:
    struct Response {
        enum class Mode {
            Answer,  // status line, headers, body
            Hang,    // read the request, then say nothing until the client gives up
            HangUp,  // read the request, then close without a word
        };
        Mode mode = Mode::Answer;
        int status = 200;
        std::string body;
        bool sendLength = true;  // false: the body ends when the connection closes

        static Response Json(std::string body, int status = 200) {
            Response r;
            r.status = status;
            r.body = std::move(body);
            return r;
        }
        static Response Silent(Mode mode) {
            Response r;
            r.mode = mode;
            return r;
        }
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    uint16_t port() const { return port_; }
    std::string Url(const std::string& path = "/config.json") const;
    void SetResponse(Response response);
    // Request n gets inOrder[n]; the last one answers every request after it. A test of a
    // retry scripts its outcomes this way instead of racing the client to change the answer.
    void SetResponses(std::vector<Response> inOrder);
    int Requests() const { return requests_.load(); }
    std::string LastRequestLine() const;

private:
    void Run();
    void Serve(int client);
    Response Next();

    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    Response response_;
    std::deque<Response> script_;  // before response_, first to last
    std::string lastRequestLine_;
    std::thread thread_;
};

}  // namespace km::test
