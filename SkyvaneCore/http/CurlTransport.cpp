/*
 * Performs one blocking HTTP request on the calling thread through libcurl. send takes the
 * thread's easy handle, sets its options anew and points the callbacks at a Transfer on its own
 * stack, which gathers body and headers while curl_easy_perform runs. A stop request reaches a
 * running transfer through the progress callback. Failures leave as exceptions: AdapterError for a
 * refused header, an oversized body or an impossible status, TransportError for cancellation,
 * timeout and other network trouble. An HTTP status such as 500 is no failure here and goes into
 * the reply.
 */
#include "SkyvaneCore/http/CurlTransport.h"

#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/http/HTTP.h"
#include "SkyvaneCore/http/TransportError.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace skyvane {

namespace {

// Lives for one send call. curl runs the callbacks inside curl_easy_perform on the same thread, so
// no lock is needed.
struct Transfer {
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
    std::stop_token stop;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Tested before appending, so the body never outgrows the limit even when the server announced
    // no length. With a limit of 100 and 90 bytes held, 10 more fit and 11 abort.
    if (t->body.size() + n > t->maxBytes) {
        // curl reports only a write error for this abort; the flag lets send tell it from other
        // failures.
        t->tooLarge = true;
        return 0; // aborts with CURLE_WRITE_ERROR
    }
    t->body.append(data, n);
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) { // a new response (after a redirect): keep only the last one's headers
        t->headers.clear();
        return n;
    }
    // Splitting at the first colon keeps later ones in the value, as in a URL. The blank line that
    // ends the headers has no colon and is skipped.
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return n;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
        value.remove_suffix(1);
    t->headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    return n;
}

// curl also calls this while no data moves, so a stalled transfer still notices a stop request; a
// nonzero return aborts it.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// On the first request, not when a transport is made: the TLS library's set-up costs megabytes a
// program that never goes online should not pay.
void initialiseCurl() {
    // Several worker threads may send their first request together; the others wait here until the
    // set-up has finished.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One easy handle per thread, its options cleared after each request. Between requests it keeps
// its open connections, TLS sessions, name lookups and certificate store: a pass over a hundred
// Pages on one host then opens one connection and reads the system's certificates once, instead
// of a connection, a TLS handshake and a certificate read per request.
class ThreadHandle {
public:
    ThreadHandle() {
        // An easy handle must not be used by two threads at once. This one is freed when its
        // thread ends, and after a failed init it stays null, so the next request tries again.
        thread_local std::unique_ptr<CURL, EasyDeleter> handle;
        if (!handle)
            handle.reset(curl_easy_init());
        m_easy = handle.get();
    }
    ~ThreadHandle() {
        if (m_easy)
            curl_easy_reset(m_easy); // no option left pointing at this request's buffers
    }
    ThreadHandle(const ThreadHandle&) = delete;
    ThreadHandle& operator=(const ThreadHandle&) = delete;
    CURL* get() const { return m_easy; }

private:
    CURL* m_easy = nullptr;
};

} // namespace

CurlTransport::CurlTransport() = default;

HTTPReply CurlTransport::send(const HTTPRequest& request, std::stop_token stop) const {
    if (stop.stop_requested())
        throw TransportError(TransportError::Kind::cancelled, "The check was cancelled.");
    initialiseCurl();
    const ThreadHandle easy;
    CURL* c = easy.get();
    if (!c)
        throw TransportError(TransportError::Kind::failed, "Could not start a network request.");

    Transfer t;
    t.maxBytes = request.maxBodyBytes;
    t.stop = stop;

    std::unique_ptr<curl_slist, ListDeleter> headerList;
    for (const auto& [name, value] : request.headers) {
        // Refused before anything is sent; the unauthorized kind has the state notConnected rather
        // than error.
        if (hasHeaderBreak(name) || hasHeaderBreak(value))
            throw AdapterError::unauthorized();
        const std::string line = name + ": " + value;
        curl_slist* next = curl_slist_append(headerList.get(), line.c_str());
        // On failure the old list is untouched and still owned by headerList, which frees it
        // during the throw.
        if (!next)
            throw TransportError(TransportError::Kind::failed, "Could not start a network request.");
        // Append returns the head of the list, which is the pointer already owned from the second
        // header on. Without the release, reset would free the list it is about to keep.
        headerList.release();
        headerList.reset(next);
    }

    const bool https = request.url.starts_with("https://");
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request that starts on https cannot be redirected down to plain http.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // Signals are process-wide, so curl must not use them for timeouts while several threads
    // transfer.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    // Seconds become milliseconds, 1.5 giving 1500; the limit spans the whole transfer, redirects
    // included.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout * 1000));
    // Lets curl reject a reply by its announced length; onBody enforces the limit on the bytes
    // that arrive.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    // Progress calls are off by default, and without them onProgress would never run.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    if (request.method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // The size must be set before the copy below, or curl would measure the body as a C string
        // and cut it at the first zero byte.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    } else if (request.method != "GET") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        // Tested first, so that an oversized body is reported as such even if a stop request
        // arrived meanwhile.
        if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
            throw AdapterError::invalidResponse();
        if (rc == CURLE_ABORTED_BY_CALLBACK || stop.stop_requested())
            throw TransportError(TransportError::Kind::cancelled, "The check was cancelled.");
        if (rc == CURLE_OPERATION_TIMEDOUT)
            throw TransportError(TransportError::Kind::timedOut, "The request timed out.");
        throw TransportError(TransportError::Kind::failed,
                             std::string("Could not reach the platform: ") + curl_easy_strerror(rc));
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // The code stays 0 when curl received no HTTP status.
    if (status < 100 || status > 999)
        throw AdapterError::invalidResponse();
    return HTTPReply::make(std::move(t.body), static_cast<int>(status), t.headers);
}

} // namespace skyvane
