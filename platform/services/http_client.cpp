/*
 * Runs every HTTP transfer through one libcurl multi handle on a single worker thread. Start wraps
 * the request and its completion in a Transfer, queues it under the mutex, starts the worker on
 * first use and wakes its poll. Run moves queued transfers into active_ through Begin and drives
 * them with curl_multi_perform. For each finished handle it calls Finish, which turns the curl
 * code into a Result and runs the completion on the worker. Stop sets stopping_, wakes and joins
 * the worker, and drops whatever is queued or active without completing it.
 */
#include "platform/services/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// curl_global_init must run once per process before any handle exists, so every client shares this
// flag and the first one made runs it.
std::once_flag g_curlInit;

CURLM* Multi(void* p) { return static_cast<CURLM*>(p); }

// Descriptions a player would understand; the library's own text for everything else.
std::string Describe(CURLcode code, bool tooLarge, const char* detail) {
    // The write callback refusing data and curl refusing a declared length beyond
    // CURLOPT_MAXFILESIZE_LARGE both get this same text.
    if (tooLarge || code == CURLE_FILESIZE_EXCEEDED) return "The response is larger than 16 MiB.";
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return "The request timed out.";
        case CURLE_COULDNT_CONNECT:
            return "Could not connect to the server.";
        case CURLE_COULDNT_RESOLVE_HOST:
            return "A server with the specified hostname could not be found.";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
            return "An SSL error has occurred and a secure connection to the server cannot be made.";
        case CURLE_TOO_MANY_REDIRECTS:
            return "too many HTTP redirects";
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            return "The network connection was lost.";
        default:
            // Any other code uses the error buffer's text when curl filled it, and otherwise
            // curl's generic message.
            return detail && *detail ? detail : curl_easy_strerror(code);
    }
}

}  // namespace

struct HttpClient::Transfer {
    HttpRequest request;
    Completion done;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string response;
    size_t maxBody = 0;
    bool tooLarge = false;
    // Curl writes into this buffer while the easy handle lives, and the Transfer owns both, so the
    // buffer outlasts the handle.
    char error[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }

    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t n = size * count;
        // The subtraction cannot wrap, because response never grows past maxBody. With 100 bytes
        // of room left, a 100-byte chunk is stored and a 101-byte chunk sets tooLarge.
        if (n > t->maxBody - t->response.size()) {
            t->tooLarge = true;
            return 0;  // ends the transfer with a write error
        }
        t->response.append(data, n);
        return n;
    }
};

HttpClient::HttpClient(double timeoutSeconds, size_t maxResponseBody)
    : timeoutMs_(std::max(1L, long(std::lround(timeoutSeconds * 1000.0)))), maxBody_(maxResponseBody) {
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // If curl_multi_init returns null, Start drops every request.
    multi_ = curl_multi_init();
}

HttpClient::~HttpClient() {
    Stop();
    if (multi_) curl_multi_cleanup(Multi(multi_));
}

void HttpClient::Start(HttpRequest request, Completion done) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->done = std::move(done);
    transfer->maxBody = maxBody_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // After Stop, or without a multi handle, the transfer is destroyed on return and its
        // completion never runs.
        if (stopping_ || !multi_) return;
        incoming_.push_back(std::move(transfer));
        // The worker is not restarted after Stop, because stopping_ stays true and this line is
        // never reached.
        if (!worker_.joinable()) worker_ = std::thread(&HttpClient::Run, this);
    }
    // The wakeup makes a worker blocked in curl_multi_poll begin the new transfer at once instead
    // of after up to a second.
    curl_multi_wakeup(Multi(multi_));
}

void HttpClient::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    if (multi_) curl_multi_wakeup(Multi(multi_));
    if (worker_.joinable()) worker_.join();
    // The queue is cleared after the join, when no worker reads it; its completions are destroyed
    // without running.
    incoming_.clear();
}

bool HttpClient::Begin(Transfer* t) {
    t->easy = curl_easy_init();
    if (!t->easy) return false;
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, t->request.url.c_str());
    // Both the first request and every redirect are limited to http and https.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 16L);
    // Stops curl from using signals for timeouts, which a worker thread in a larger program needs.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs_);
    // The empty string accepts every encoding curl supports and decodes it. The size limit in
    // Write therefore counts decoded bytes.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    // When the server declares a length over the limit, curl fails before any body arrives.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBody_));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::Write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    // Run reads this pointer back through CURLINFO_PRIVATE to find the Transfer of a finished
    // handle.
    curl_easy_setopt(e, CURLOPT_PRIVATE, t);
    if (t->request.post) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->request.body.size()));
        // Curl reads the body from the request without copying it, and the request lives in the
        // Transfer for the whole transfer.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->request.body.data());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    // No "Expect: 100-continue" round trip for larger bodies.
    t->headers = curl_slist_append(t->headers, "Expect:");
    for (const auto& header : t->request.headers) {
        // "Name;" is curl's way to send a field with an empty value.
        const std::string line = header.second.empty() ? header.first + ";" : header.first + ": " + header.second;
        // A failed append keeps the old list, so only that one header is lost.
        if (curl_slist* grown = curl_slist_append(t->headers, line.c_str())) t->headers = grown;
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    // If adding the handle fails, Run completes the transfer with CURLE_FAILED_INIT, and the
    // destructor frees the easy handle.
    return curl_multi_add_handle(Multi(multi_), e) == CURLM_OK;
}

void HttpClient::Finish(Transfer* t, int code) {
    Result result;
    // An HTTP error status such as 404 still counts as ok; only transport failures and oversized
    // bodies do not.
    if (code == CURLE_OK && !t->tooLarge) {
        result.ok = true;
        if (t->easy) curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &result.status);
        result.body = std::move(t->response);
    } else {
        // A timeout, for example, reaches the completion as "The request timed out."
        result.error = Describe(CURLcode(code), t->tooLarge, t->error);
    }
    if (t->done) t->done(result);
}

void HttpClient::Run() {
    CURLM* multi = Multi(multi_);
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> fresh;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
            // Swapping takes the whole queue in one step, so the lock is held only briefly.
            fresh.swap(incoming_);
        }
        for (auto& t : fresh) {
            // A transfer whose Begin fails is completed at once and freed when fresh goes out of
            // scope.
            if (Begin(t.get()))
                active_.push_back(std::move(t));
            else
                Finish(t.get(), CURLE_FAILED_INIT);
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            const CURLcode code = msg->data.result;
            Transfer* t = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &t);
            // The handle leaves the multi handle before the erase below destroys the Transfer,
            // whose destructor cleans up the easy handle.
            curl_multi_remove_handle(multi, easy);
            if (t) Finish(t, code);
            active_.erase(std::remove_if(active_.begin(), active_.end(),
                                         [t](const std::unique_ptr<Transfer>& p) { return p.get() == t; }),
                          active_.end());
        }
        // Waits up to a second for socket activity, and returns early on the wakeup from Start or
        // Stop.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Cancelled: nothing is reported for what was still under way.
    for (auto& t : active_)
        if (t->easy) curl_multi_remove_handle(multi, t->easy);
    // Destroying the transfers frees their handles and drops their completions unrun.
    active_.clear();
}
