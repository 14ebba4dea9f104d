/*
 * Serves scripted HTTP answers to tests from one background thread. The constructor binds a free
 * loopback port and starts the thread, which accepts a connection, reads the request header, picks
 * the next response and plays it before closing. The test thread and the server thread share the
 * responses and the last request line under a mutex, while the stop flag and the request count are
 * atomic.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace km::test {
namespace {

// Upper limit of one poll in milliseconds. The polling loops look at stop_ again after each, so
// the destructor's join does not hang on a quiet socket.
constexpr int kPollMs = 20;

const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

// send may take only part of the buffer, so the loop continues from the count already sent.
// MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end the
// test process.
bool SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;  // the client hung up (a capped download does)
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("loopback server: no socket");
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;  // any free port
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 8) != 0) {
        ::close(listener_);
        // A constructor that throws gets no destructor call, so the socket has to be closed before
        // this point.
        throw std::runtime_error("loopback server: cannot listen on 127.0.0.1");
    }
    // Binding to port 0 lets the system choose, so the actual port must be read back before Url
    // can be used.
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, because Run uses the listening socket at once.
    thread_ = std::thread([this] { Run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // The order matters: stop, join, then close. Closing first would leave the thread polling a
    // descriptor that may already belong to something else.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackHttpServer::SetResponse(Response response) {
    std::lock_guard lock(mutex_);
    // Drops what is left of a script, which Next would otherwise serve ahead of this response.
    script_.clear();
    response_ = std::move(response);
}

void LoopbackHttpServer::SetResponses(std::vector<Response> inOrder) {
    std::lock_guard lock(mutex_);
    script_.assign(inOrder.begin(), inOrder.end());
    if (!script_.empty()) {
        // For A, B, C the script keeps A and B while C becomes the standing response. An empty
        // list clears the script and leaves the standing response as it was.
        response_ = script_.back();
        script_.pop_back();
    }
}

LoopbackHttpServer::Response LoopbackHttpServer::Next() {
    std::lock_guard lock(mutex_);
    if (script_.empty()) return response_;
    Response r = std::move(script_.front());
    script_.pop_front();
    return r;
}

std::string LoopbackHttpServer::LastRequestLine() const {
    std::lock_guard lock(mutex_);
    return lastRequestLine_;
}

void LoopbackHttpServer::Run() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        Serve(client);
        ::close(client);
    }
}

void LoopbackHttpServer::Serve(int client) {
    std::string request;
    char buffer[4096];
    while (!stop_ && request.find("\r\n\r\n") == std::string::npos) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        request.append(buffer, static_cast<size_t>(n));
    }
    if (stop_) return;
    // Counted and recorded before any reply, so a client that has its answer finds both up to
    // date. A connection closed before the blank line returns earlier and uses up neither a count
    // nor a scripted response.
    ++requests_;
    {
        std::lock_guard lock(mutex_);
        lastRequestLine_ = request.substr(0, request.find("\r\n"));
    }

    Response r = Next();
    switch (r.mode) {
        // Returning is enough to hang up, since Run closes the socket afterwards.
        case Response::Mode::HangUp: return;
        case Response::Mode::Hang:
            // Until the client closes its end or the server stops.
            while (!stop_) {
                pollfd p{client, POLLIN, 0};
                // Data that still arrives is thrown away; a result of zero or less means that the
                // client is gone.
                if (::poll(&p, 1, kPollMs) > 0 && ::recv(client, buffer, sizeof buffer, 0) <= 0) return;
            }
            return;
        case Response::Mode::Answer: break;
    }
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + Reason(r.status) +
                       "\r\nContent-Type: application/json\r\nConnection: close\r\n";
    if (r.sendLength) head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    head += "\r\n";
    if (SendAll(client, head)) SendAll(client, r.body);
}

}  // namespace km::test
