// curl as the program calls it (framework/services/http/curl_library.cpp):
// the library is opened at the first call rather than at exec, and every
// call reaches it with its arguments as curl reads them.
#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

bool curl_mapped() {
    void* h = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

TEST(CurlLibraryDeathTest, IsOpenedAtTheFirstCallNotAtExec) {
    // A fresh process (this binary run again for this test alone), so no
    // other test has called curl yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (curl_mapped()) std::_Exit(1);
            curl_easy_cleanup(curl_easy_init());
            std::_Exit(curl_mapped() ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

size_t keep_body(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// Runs one transfer through a multi handle, as the HTTP client's worker does.
CURLcode run(CURL* e) {
    CURLM* m = curl_multi_init();
    if (!m || curl_multi_add_handle(m, e) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_FAILED_INIT;
    int running = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (running && std::chrono::steady_clock::now() < deadline) {
        if (curl_multi_perform(m, &running) != CURLM_OK) break;
        if (running) curl_multi_poll(m, nullptr, 0, 100, nullptr);
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m, &left))
        if (msg->msg == CURLMSG_DONE) result = msg->data.result;
    curl_multi_remove_handle(m, e);
    curl_multi_cleanup(m);
    return result;
}

class CurlCalls : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("curl-calls-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "ten.txt", std::ios::binary) << "0123456789";
        url_ = "file://" + (dir_ / "ten.txt").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
    std::string url_;
};

// One option of each kind curl numbers its options by: a long, an object
// pointer (text and user data), a function, a file offset and a blob.
TEST_F(CurlCalls, EachKindOfOptionArrivesAsCurlReadsIt) {
    struct option_case {
        const char* name;
        std::function<CURLcode(CURL*)> set;
        CURLcode transfer;
        std::string body;
    };
    const curl_blob blob{const_cast<char*>("not a certificate"), 17, CURL_BLOB_COPY};
    const option_case cases[] = {
        {"no option", [](CURL*) { return CURLE_OK; }, CURLE_OK, "0123456789"},
        {"long: no body", [](CURL* e) { return curl_easy_setopt(e, CURLOPT_NOBODY, 1L); }, CURLE_OK, ""},
        {"long: the body after all", [](CURL* e) { return curl_easy_setopt(e, CURLOPT_NOBODY, 0L); }, CURLE_OK,
         "0123456789"},
        {"text: bytes 2 to 4", [](CURL* e) { return curl_easy_setopt(e, CURLOPT_RANGE, "2-4"); }, CURLE_OK, "234"},
        {"file offset: resume from byte 3",
         [](CURL* e) { return curl_easy_setopt(e, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(3)); }, CURLE_OK,
         "3456789"},
        {"blob: copied, unused by a file", [&](CURL* e) { return curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob); },
         CURLE_OK, "0123456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CURL* e = curl_easy_init();
        ASSERT_NE(e, nullptr);
        std::string body;
        ASSERT_EQ(curl_easy_setopt(e, CURLOPT_URL, url_.c_str()), CURLE_OK);
        ASSERT_EQ(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &keep_body), CURLE_OK);
        ASSERT_EQ(curl_easy_setopt(e, CURLOPT_WRITEDATA, &body), CURLE_OK);
        ASSERT_EQ(c.set(e), CURLE_OK);
        EXPECT_EQ(run(e), c.transfer);
        EXPECT_EQ(body, c.body);
        curl_easy_cleanup(e);
    }
}

// Each piece of information is written through the pointer given.
TEST_F(CurlCalls, InformationComesBackThroughItsPointer) {
    CURL* e = curl_easy_init();
    ASSERT_NE(e, nullptr);
    std::string body;
    curl_easy_setopt(e, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &keep_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
    ASSERT_EQ(run(e), CURLE_OK);
    curl_off_t size = -1;
    char* effective = nullptr;
    long connects = -1;
    EXPECT_EQ(curl_easy_getinfo(e, CURLINFO_SIZE_DOWNLOAD_T, &size), CURLE_OK);
    EXPECT_EQ(curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective), CURLE_OK);
    EXPECT_EQ(curl_easy_getinfo(e, CURLINFO_NUM_CONNECTS, &connects), CURLE_OK);
    EXPECT_EQ(size, 10);
    EXPECT_STREQ(effective, url_.c_str());
    EXPECT_GE(connects, 0);
    EXPECT_STREQ(curl_easy_strerror(CURLE_FILESIZE_EXCEEDED), "Maximum file size exceeded");
    curl_easy_cleanup(e);
}

// The share's options are not numbered by kind: each goes as curl reads it,
// and one curl does not know is refused as curl refuses it.
TEST(CurlShare, EachOptionArrivesAsCurlReadsIt) {
    CURLSH* s = curl_share_init();
    ASSERT_NE(s, nullptr);
    int data = 0;
    curl_lock_function lock = [](CURL*, curl_lock_data, curl_lock_access, void*) {};
    curl_unlock_function unlock = [](CURL*, curl_lock_data, void*) {};
    EXPECT_EQ(curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE), CURLSHE_OK);
    EXPECT_EQ(curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_SHARE), CURLSHE_BAD_OPTION);
    EXPECT_EQ(curl_share_setopt(s, CURLSHOPT_UNSHARE, CURL_LOCK_DATA_COOKIE), CURLSHE_OK);
    EXPECT_EQ(curl_share_setopt(s, CURLSHOPT_LOCKFUNC, lock), CURLSHE_OK);
    EXPECT_EQ(curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, unlock), CURLSHE_OK);
    EXPECT_EQ(curl_share_setopt(s, CURLSHOPT_USERDATA, &data), CURLSHE_OK);
    EXPECT_EQ(curl_share_setopt(s, static_cast<CURLSHoption>(99), 0), CURLSHE_BAD_OPTION);
    EXPECT_EQ(curl_share_cleanup(s), CURLSHE_OK);
}

}  // namespace
