// One page request as the worker holds it: what the page asked for, its curl
// handle, where it is in its life, what has been received, and the page's
// promises waiting on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "fw/bridge.hpp"
#include "services/http/curl_handles.hpp"
#include "services/http/http_rules.hpp"
#include "services/http/transfer_state.hpp"

namespace fw::http {

class engine;

struct request {
    long long id = 0;
    std::string page;  // the label of the window whose page made it
    engine* owner = nullptr;  // the engine that holds it, for curl's callbacks
    std::string method, url;
    header_list headers;
    std::vector<std::uint8_t> body;
    long redirects_left = 0;
    long connect_timeout_ms = 0;
    long total_ms = 0;  // the whole transfer, from its send
    clock::time_point created = clock::now();
    clock::time_point deadline{};  // set when it is sent

    easy_ptr easy;
    slist_ptr header_slist;
    char errbuf[CURL_ERROR_SIZE] = {};

    stage at = stage::created;
    std::optional<reply> send_reply;
    std::string failure;  // the transfer's error, at stage::failed

    transfer_state got;
    std::deque<reply> readers;
    clock::time_point touched = clock::now();
    clock::time_point read_since{};  // when the first waiting reader came
};

}  // namespace fw::http
