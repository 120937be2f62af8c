#include "exchange.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <atomic>
#include <memory>

#include "zarne_client/client.hpp"

namespace zarne_client::detail {
namespace {

std::atomic<bool> abandoned{false};

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

Error build_error(std::string text) {
  return Error::Http{Error::Http::Kind::build, std::move(text)};
}

struct BodySink {
  std::string& body;
  bool over = false;  // the answer's body passed max_body; reading stopped there
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* context) {
  auto& sink = *static_cast<BodySink*>(context);
  if (size * count > max_body - sink.body.size()) {
    sink.over = true;
    return 0;  // ends the transfer here
  }
  sink.body.append(data, size * count);
  return size * count;
}

struct HeadWatch {
  CURL* easy;
  bool wants_body;
  bool stopped = false;  // a success answer whose body is not wanted
};

std::size_t watch_head(char* line, std::size_t size, std::size_t count, void* context) {
  auto& watch = *static_cast<HeadWatch*>(context);
  const std::string_view text(line, size * count);
  if (!watch.wants_body && (text == "\r\n" || text == "\n")) {
    long status = 0;
    curl_easy_getinfo(watch.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status <= 299) {
      watch.stopped = true;
      return 0;  // ends the transfer here
    }
  }
  return size * count;
}

int keep_going(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return abandoned.load() ? 1 : 0;
}

bool global_init() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

}  // namespace

std::expected<std::shared_ptr<const Http>, Error> Http::create(std::chrono::milliseconds deadline) {
  if (!global_init()) {
    return std::unexpected(build_error("the HTTP library could not start"));
  }
  CURL* easy = curl_easy_init();
  if (easy == nullptr) {
    return std::unexpected(build_error("the HTTP library could not make a handle"));
  }
  std::shared_ptr<const Http> http(new Http(easy));
  const bool set = curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(deadline.count())) == CURLE_OK &&
                   curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
                   curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1)) == CURLE_OK &&
                   curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                   // A proxy tunnel's own answer must not pass for the service's head (see watch_head).
                   curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
                   curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                   curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
                   curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
                   curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
                   curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, keep_going) == CURLE_OK &&
                   curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, append_body) == CURLE_OK;
  if (!set) {
    return std::unexpected(build_error("the HTTP library refused an option"));
  }
  return http;
}

Http::~Http() {
  curl_easy_cleanup(handle_);
}

void Http::abandon_all() {
  abandoned = true;
}

std::expected<Answer, Error> Http::perform(const Request& request) const {
  std::unique_ptr<CURL, EasyDeleter> easy;
  {
    std::lock_guard lock(copying_);
    easy.reset(curl_easy_duphandle(handle_));
  }
  if (!easy) {
    return std::unexpected(build_error("the HTTP library could not copy its handle"));
  }
  // curl's own defaults are not ours: no Accept, no "Expect: 100-continue" before a large upload, and no
  // form Content-Type on a POST that names none.
  std::unique_ptr<curl_slist, ListDeleter> headers;
  bool complete = true;
  const auto add = [&](const char* header) {
    if (curl_slist* grown = curl_slist_append(headers.get(), header)) {
      (void)headers.release();
      headers.reset(grown);
    } else {
      complete = false;
    }
  };
  add("Accept:");
  add("Expect:");
  bool names_content_type = false;
  for (const auto& header : request.headers) {
    if (header.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return std::unexpected(build_error("a header value holds a line break or NUL"));
    }
    names_content_type = names_content_type || header.starts_with("Content-Type:");
    add(header.c_str());
  }
  if (request.post && !names_content_type) {
    add("Content-Type:");
  }
  if (!complete) {
    return std::unexpected(build_error("out of memory for the request headers"));
  }

  Answer answer;
  char message[CURL_ERROR_SIZE] = {};
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  BodySink sink{answer.body};
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, message);
  HeadWatch watch{e, request.wants_body};
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, watch_head);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &watch);
  if (request.post) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  }

  const CURLcode done = curl_easy_perform(e);
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  answer.status = static_cast<std::uint16_t>(status);
  if (watch.stopped) {
    answer.body.clear();
    return answer;
  }
  // A refusal whose body could not be read still counts by its status (its body is then no ApiError).
  if (done != CURLE_OK && status > 299) {
    answer.body.clear();
    return answer;
  }
  if (sink.over) {
    answer.body.clear();
    return std::unexpected(Error::Http{
        Error::Http::Kind::request,
        fmt::format("the answer's body is larger than the {} MiB the client reads", max_body >> 20)});
  }
  if (done != CURLE_OK) {
    const auto kind =
        done == CURLE_OPERATION_TIMEDOUT ? Error::Http::Kind::timeout : Error::Http::Kind::request;
    const std::string text = message[0] != '\0' ? std::string(message) : curl_easy_strerror(done);
    return std::unexpected(Error::Http{kind, fmt::format("error sending request: {}", text)});
  }
  return answer;
}

}  // namespace zarne_client::detail
