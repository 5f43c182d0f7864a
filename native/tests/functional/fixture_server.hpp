// A small HTTP/1.1 server on 127.0.0.1 for functional tests: routes by path,
// one thread per connection, "Connection: close".
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

// What a handler returns. serve() turns it into the reply: the status code, this content type, the
// extra headers in order, and a Content-Length taken from the body. The reason phrase on the
// status line is always "X", whatever the status.
struct response {
    int status = 200;
    std::string content_type = "text/html; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // The announced Content-Length is the body size plus 100000, so the client keeps waiting for
    // bytes that never come. The worker then sleeps in 100 ms steps until stop_ is set, and only
    // then closes the socket.
    bool never_finish = false;  // send the head and part of the body, then hang
};

// Built from the request head alone; no request body is read. The query is the text after the
// first '?' and stays empty when there is none.
struct request {
    std::string path;
    std::string query;
    // If a name repeats, the later line overwrites the earlier one. Values lose their leading
    // spaces but keep any trailing ones.
    std::map<std::string, std::string> headers;  // lower-case names
};

class fixture_server {
public:
    using handler = std::function<response(const request&)>;

    // addr is zero-initialised, so the port is 0 and the kernel picks a free one; getsockname
    // reads it back. The accept thread starts last, after port_ is set.
    fixture_server() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 64);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        accept_thread_ = std::thread([this] { accept_loop(); });
    }
    // stop_ is set first so every loop can see it. shutdown makes the blocked accept fail, so
    // accept_loop re-checks stop_ and ends. Workers that are hanging notice stop_ within 100 ms
    // and finish, and only then can they be joined.
    ~fixture_server() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        accept_thread_.join();
        // The accept thread is already joined, so no worker can be added while this loop joins
        // them.
        std::lock_guard l(m_);
        for (auto& t : workers_) t.join();
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // A later call for the same path replaces the earlier handler. Matching is on the exact path,
    // without the query.
    void route(const std::string& path, handler h) {
        std::lock_guard l(m_);
        routes_[path] = std::move(h);
    }
    void page(const std::string& path, std::string html) {
        route(path, [html](const request&) { return response{200, "text/html; charset=utf-8", html}; });
    }
    // A copy of every request parsed so far, in arrival order, including those answered 404.
    std::vector<request> requests() const {
        std::lock_guard l(m_);
        return seen_;
    }

private:
    // A failed accept is simply retried. Each connection gets its own thread, kept in workers_ and
    // joined only by the destructor.
    void accept_loop() {
        while (!stop_) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            std::lock_guard l(m_);
            workers_.emplace_back([this, c] { serve(c); });
        }
    }

    // Reads until the blank line that ends the head. If the peer closes before that, the
    // connection is dropped and nothing is recorded.
    void serve(int c) {
        std::string in;
        char buf[8192];
        while (in.find("\r\n\r\n") == std::string::npos) {
            auto n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) { ::close(c); return; }
            in.append(buf, static_cast<std::size_t>(n));
        }
        request req;
        // The target lies between the first two spaces of the request line. For example, "GET
        // /p?n=1 HTTP/1.1" gives path "/p" and query "n=1".
        auto sp1 = in.find(' '), sp2 = in.find(' ', sp1 + 1);
        std::string target = in.substr(sp1 + 1, sp2 - sp1 - 1);
        auto q = target.find('?');
        req.path = target.substr(0, q);
        if (q != std::string::npos) req.query = target.substr(q + 1);
        // Header lines start after the request line. An empty line (end == pos) marks the end of
        // the head.
        for (std::size_t pos = in.find("\r\n") + 2; pos < in.size();) {
            auto end = in.find("\r\n", pos);
            if (end == std::string::npos || end == pos) break;
            auto line = in.substr(pos, end - pos);
            auto colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                auto value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.erase(0, 1);
                req.headers[name] = value;
            }
            pos = end + 2;
        }
        // The handler is copied under the lock but called outside it, so a slow handler does not
        // hold up route() or other connections.
        handler h;
        {
            std::lock_guard l(m_);
            // The request is recorded before routing, so unrouted paths also show up in
            // requests().
            seen_.push_back(req);
            if (auto it = routes_.find(req.path); it != routes_.end()) h = it->second;
        }
        response res = h ? h(req) : response{404, "text/plain", "not found"};
        std::string head = "HTTP/1.1 " + std::to_string(res.status) + " X\r\nContent-Type: " + res.content_type +
                           "\r\nConnection: close\r\n";
        for (auto& [k, v] : res.headers) head += k + ": " + v + "\r\n";
        if (res.never_finish) {
            head += "Content-Length: " + std::to_string(res.body.size() + 100000) + "\r\n\r\n" + res.body;
            send_all(c, head);
            while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } else {
            head += "Content-Length: " + std::to_string(res.body.size()) + "\r\n\r\n" + res.body;
            send_all(c, head);
        }
        ::close(c);
    }

    // Loops over partial sends and gives up quietly on an error. MSG_NOSIGNAL makes a closed peer
    // return an error instead of raising SIGPIPE.
    static void send_all(int c, const std::string& s) {
        for (std::size_t off = 0; off < s.size();) {
            auto n = ::send(c, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += static_cast<std::size_t>(n);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread accept_thread_;
    // Guards workers_, routes_ and seen_, which the accept thread, the workers and the test thread
    // all touch.
    mutable std::mutex m_;
    std::vector<std::thread> workers_;
    std::map<std::string, handler> routes_;
    std::vector<request> seen_;
};

}  // namespace test
