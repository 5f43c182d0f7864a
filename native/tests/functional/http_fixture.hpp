// A small HTTP/1.1 server on 127.0.0.1 for the HTTP client's tests: routes
// are functions, every request is recorded, replies can be slow on purpose.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

// One request as the server parsed it. Header names are stored lower-cased with leading spaces cut
// from values, so lookups must pass lower-case names.
struct http_request {
    std::string method, target;
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    std::string body;
    // Returns the value of the first header whose name matches exactly, or an empty string when
    // there is none. Use count() to tell an absent header from an empty one.
    std::string header(const std::string& name) const {
        for (auto& [k, v] : headers)
            if (k == name) return v;
        return {};
    }
    // Counts the headers with this exact name, so a test can catch a header that was sent twice or
    // not at all.
    int count(const std::string& name) const {
        int n = 0;
        for (auto& [k, v] : headers) n += k == name;
        return n;
    }
};

// The reply a route returns. The defaults give 200 OK with an empty body. serve() checks hang
// first, then trickle_ms, then body_delay_ms, so only one of the three shapes the body;
// head_delay_ms applies in every case.
struct http_response {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int head_delay_ms = 0;  // before anything is sent
    int body_delay_ms = 0;  // between the head and the body
    bool hang = false;      // send the head, then nothing until the client leaves
    int trickle_ms = 0;     // send the body a byte at a time, this far apart
};

class http_server {
public:
    using handler = std::function<http_response(const http_request&)>;

    // The address is zero-initialised, so the port is 0 and the kernel picks a free one;
    // getsockname reads it back. The accept thread starts last, once port_ is set.
    http_server() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 64);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        accept_ = std::thread([this] { accept_loop(); });
    }
    // stop_ is set before the socket is shut down, so the failing accept sees it and returns
    // instead of retrying. Connection threads are joined after the accept thread, so conns_ can no
    // longer grow. A handler that is still blocked keeps its join waiting.
    ~http_server() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        accept_.join();
        for (auto& t : conns_) t.join();
    }

    // Paths match exactly, after serve() strips the query. A second route on the same path
    // replaces the first. The lock is needed because connection threads read routes_.
    void route(const std::string& path, handler h) {
        std::lock_guard l(m_);
        routes_[path] = std::move(h);
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    /// How many clients have left a hanging reply (closed their end).
    int left_hanging() const { return left_hanging_; }
    // Returns a copy taken under the lock, so a test can walk it while connections keep appending.
    std::vector<http_request> requests() const {
        std::lock_guard l(m_);
        return seen_;
    }

private:
    // Each accepted connection gets its own thread, kept for the destructor to join. A failed
    // accept is retried unless the server is stopping.
    void accept_loop() {
        while (!stop_) {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) {
                if (stop_) return;
                continue;
            }
            std::lock_guard l(m_);
            conns_.emplace_back([this, c] { serve(c); });
        }
    }

    // Loops until a partial send has written the whole string. MSG_NOSIGNAL makes a peer that has
    // closed produce an error return rather than a SIGPIPE that would end the test process.
    // Returns false on an error or a zero-byte send.
    static bool send_all(int c, const std::string& s) {
        size_t off = 0;
        while (off < s.size()) {
            ssize_t n = ::send(c, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return false;
            off += static_cast<size_t>(n);
        }
        return true;
    }

    // Handles exactly one request per connection: it reads the head, parses it, reads the body by
    // Content-Length, records it, dispatches it, writes the reply with Connection: close, then
    // closes.
    void serve(int c) {
        std::string in;
        char buf[65536];
        size_t head_end;
        // Reads wake up now and then, so that a connection the client opened
        // and never used (a browser's spare one) ends when the server stops.
        timeval wake{0, 200000};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof wake);
        // Retries read timeouts while the server runs. Only data, end of stream, a real error or a
        // stop returns.
        auto read_some = [&]() -> ssize_t {
            for (;;) {
                ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !stop_) continue;
                return n;
            }
        };
        // Accumulates input until the blank line that ends the head. A client that leaves before
        // that is closed without being recorded.
        while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = read_some();
            if (n <= 0) { close(c); return; }
            in.append(buf, static_cast<size_t>(n));
        }
        http_request req;
        std::string head = in.substr(0, head_end);
        size_t line_end = head.find("\r\n");
        std::string first = head.substr(0, line_end);
        // The request line is split at its first and last space. For "GET /a?b HTTP/1.1" that
        // gives method "GET" and target "/a?b".
        auto sp1 = first.find(' '), sp2 = first.rfind(' ');
        req.method = first.substr(0, sp1);
        req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        // Header lines start after the first CRLF. A head made only of the request line sets pos
        // to the end, and the loop is skipped.
        size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
        size_t content_length = 0;
        while (pos < head.size()) {
            size_t e = head.find("\r\n", pos);
            if (e == std::string::npos) e = head.size();
            std::string line = head.substr(pos, e - pos);
            // For the last line, e is head.size(), so pos moves past the end and the loop stops.
            pos = e + 2;
            auto colon = line.find(':');
            // A line without a colon is dropped and is not recorded.
            if (colon == std::string::npos) continue;
            std::string k = line.substr(0, colon), v = line.substr(colon + 1);
            for (auto& ch : k) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            v.erase(0, v.find_first_not_of(' '));
            if (k == "content-length") content_length = std::stoul(v);
            req.headers.emplace_back(k, v);
        }
        // Bytes read past the blank line start the body. More is read up to Content-Length; if a
        // read fails, the short body is still recorded and dispatched.
        req.body = in.substr(head_end + 4);
        while (req.body.size() < content_length) {
            ssize_t n = read_some();
            if (n <= 0) break;
            req.body.append(buf, static_cast<size_t>(n));
        }
        handler h;
        {
            std::lock_guard l(m_);
            seen_.push_back(req);
            // The query is cut off before lookup, so "/echo?q=1" finds "/echo". The handler is
            // copied out under the lock and called after it is released, so a blocking handler
            // does not hold up other connections, route() or requests().
            std::string path = req.target.substr(0, req.target.find('?'));
            if (auto it = routes_.find(path); it != routes_.end()) h = it->second;
        }
        // A path with no route gets a 404.
        http_response res = h ? h(req) : http_response{404, "Not Found", {}, "no such route"};
        if (res.head_delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(res.head_delay_ms));
        std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + res.reason + "\r\n";
        bool has_length = false;
        for (auto& [k, v] : res.headers) {
            out += k + ": " + v + "\r\n";
            // Only the exact spelling "Content-Length" counts. Without it, one is added from the
            // body size, except for hang, 204 and 304 replies.
            has_length |= k == "Content-Length";
        }
        if (!has_length && !res.hang && res.status != 204 && res.status != 304)
            out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        if (send_all(c, out)) {
            // Waits in 200 ms slices until the client closes or fails. Each such departure
            // increments left_hanging_; a server stop also ends the wait.
            if (res.hang) {
                timeval tv{0, 200000};
                setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
                while (!stop_) {
                    ssize_t n = recv(c, buf, sizeof buf, 0);
                    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                        ++left_hanging_;
                        break;
                    }
                }
            } else if (res.trickle_ms) {
                // One byte per send, with a sleep after each one; stops on a server stop or a
                // failed send.
                for (char ch : res.body) {
                    if (stop_ || !send_all(c, std::string(1, ch))) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(res.trickle_ms));
                }
            } else {
                if (res.body_delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(res.body_delay_ms));
                send_all(c, res.body);
            }
        }
        // Shutting down the write side first signals the end of the reply before the descriptor is
        // closed.
        shutdown(c, SHUT_WR);
        close(c);
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> left_hanging_{0};
    std::thread accept_;
    mutable std::mutex m_;
    std::vector<std::thread> conns_;
    std::map<std::string, handler> routes_;
    std::vector<http_request> seen_;
};

}  // namespace test
