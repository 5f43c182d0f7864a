// The cookies that sites set, kept across runs in a file only the user can
// read. On the worker thread only.
#pragma once

#include <string>

#include "services/http/curl_handles.hpp"

namespace fw::http {

class cookie_file {
public:
    /// `path` empty keeps cookies for this run only.
    cookie_file(std::string path, CURLSH* share) : path_(std::move(path)), share_(share) {}
    /// Into the share, from an earlier run's file.
    void load();
    /// The share's cookies written out whole.
    void save();

private:
    void fault(const std::string& what);  // said once

    std::string path_;
    bool reported_ = false;
    CURLSH* share_;
    easy_ptr writer_;  // a handle that exists to write the jar
};

}  // namespace fw::http
