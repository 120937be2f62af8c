#include "exchange.hpp"

#include <fmt/format.h>

#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <map>
#include <memory>
#include <optional>

#include "libcurl.hpp"
#include "zarne_client/client.hpp"

namespace zarne_client::detail {
namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl().easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl().slist_free_all(list); }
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
    curl().easy_getinfo(watch.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status <= 299) {
      watch.stopped = true;
      return 0;  // ends the transfer here
    }
  }
  return size * count;
}

}  // namespace

std::expected<std::shared_ptr<const Http>, Error> Http::create(std::chrono::milliseconds deadline) {
  if (const auto& opened = libcurl(); !opened) {
    return std::unexpected(build_error(fmt::format("the HTTP library could not start: {}", opened.error())));
  }
  CURL* easy = curl().easy_init();
  if (easy == nullptr) {
    return std::unexpected(build_error("the HTTP library could not make a handle"));
  }
  std::shared_ptr<const Http> http(new Http(easy));
  const bool set = curl().easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(deadline.count())) == CURLE_OK &&
                   curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
                   curl().easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1)) == CURLE_OK &&
                   curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                   // A proxy tunnel's own answer must not pass for the service's head (see watch_head).
                   curl().easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
                   curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                   curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
                   curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
                   curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, append_body) == CURLE_OK;
  if (!set) {
    return std::unexpected(build_error("the HTTP library refused an option"));
  }
  return http;
}

Http::~Http() {
  curl().easy_cleanup(handle_);
}

namespace {

using Done = Http::Done;

// One exchange on curl's multi interface, driven from one strand of the awaiting executor: curl names
// the sockets it wants watched and when it next wants the time to pass, Asio reports back, and curl moves
// the transfer on. No thread waits on the network. Everything here is touched on the strand only.
class Transfer : public std::enable_shared_from_this<Transfer> {
 public:
  Transfer(asio::any_io_executor executor, Request request, Done done)
      : strand_(asio::make_strand(std::move(executor))),
        timer_(strand_),
        request_(std::move(request)),
        done_(std::move(done)) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() { release(); }

  // Takes the easy handle and sets up the request on it.
  std::optional<Error> prepare(std::unique_ptr<CURL, EasyDeleter> easy);
  void start() {
    asio::post(strand_, [self = shared_from_this()] { self->add(); });
  }
  // Ends the exchange that could not start; still answered from the executor, never from inside the
  // caller's own call.
  void fail(Error error) {
    asio::post(strand_, [self = shared_from_this(), error = std::move(error)]() mutable {
      self->finish(std::unexpected(std::move(error)));
    });
  }

 private:
  struct Watch {
    explicit Watch(const asio::strand<asio::any_io_executor>& strand, curl_socket_t s)
        : descriptor(strand, s) {}
    asio::posix::stream_descriptor descriptor;
    int wanted = 0;  // CURL_POLL_IN, _OUT or _INOUT
    bool reading = false, writing = false;
  };

  static int on_socket(CURL*, curl_socket_t s, int what, void* self, void*) {
    static_cast<Transfer*>(self)->watch(s, what);
    return 0;
  }
  static int on_timer(CURLM*, long timeout_ms, void* self) {
    static_cast<Transfer*>(self)->wake_after(timeout_ms);
    return 0;
  }

  void add();
  void watch(curl_socket_t s, int what);
  void arm(const std::shared_ptr<Watch>& watch);
  void wait_for(const std::shared_ptr<Watch>& watch, int poll, bool Watch::*pending,
                asio::posix::descriptor_base::wait_type type, int select);
  void wake_after(long timeout_ms);
  void act(curl_socket_t s, int events);
  void finish(std::expected<Answer, Error> result);
  void release();
  std::expected<Answer, Error> outcome(CURLcode done);

  asio::strand<asio::any_io_executor> strand_;
  asio::steady_timer timer_;
  Request request_;
  Done done_;
  std::unique_ptr<CURL, EasyDeleter> easy_;
  CURLM* multi_ = nullptr;
  bool added_ = false;
  bool finished_ = false;
  std::unique_ptr<curl_slist, ListDeleter> headers_;
  std::map<curl_socket_t, std::shared_ptr<Watch>> watches_;
  Answer answer_;
  BodySink sink_{answer_.body};
  HeadWatch head_{nullptr, true};
  char message_[CURL_ERROR_SIZE] = {};
};

std::optional<Error> Transfer::prepare(std::unique_ptr<CURL, EasyDeleter> easy) {
  easy_ = std::move(easy);
  // curl's own defaults are not ours: no Accept, no "Expect: 100-continue" before a large upload, and no
  // form Content-Type on a POST that names none.
  bool complete = true;
  const auto add = [&](const char* header) {
    if (curl_slist* grown = curl().slist_append(headers_.get(), header)) {
      (void)headers_.release();
      headers_.reset(grown);
    } else {
      complete = false;
    }
  };
  add("Accept:");
  add("Expect:");
  bool names_content_type = false;
  for (const auto& header : request_.headers) {
    if (header.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return build_error("a header value holds a line break or NUL");
    }
    names_content_type = names_content_type || header.starts_with("Content-Type:");
    add(header.c_str());
  }
  if (request_.post && !names_content_type) {
    add("Content-Type:");
  }
  if (!complete) {
    return build_error("out of memory for the request headers");
  }

  CURL* e = easy_.get();
  curl().easy_setopt(e, CURLOPT_URL, request_.url.c_str());
  curl().easy_setopt(e, CURLOPT_HTTPHEADER, headers_.get());
  curl().easy_setopt(e, CURLOPT_WRITEDATA, &sink_);
  curl().easy_setopt(e, CURLOPT_ERRORBUFFER, message_);
  head_ = HeadWatch{e, request_.wants_body};
  curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, watch_head);
  curl().easy_setopt(e, CURLOPT_HEADERDATA, &head_);
  if (request_.post) {
    curl().easy_setopt(e, CURLOPT_POST, 1L);
    curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request_.body.size()));
    curl().easy_setopt(e, CURLOPT_POSTFIELDS, request_.body.data());
  } else {
    curl().easy_setopt(e, CURLOPT_HTTPGET, 1L);
  }

  multi_ = curl().multi_init();
  if (multi_ == nullptr) {
    return build_error("the HTTP library could not make a multi handle");
  }
  const bool set = curl().multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, on_socket) == CURLM_OK &&
                   curl().multi_setopt(multi_, CURLMOPT_SOCKETDATA, this) == CURLM_OK &&
                   curl().multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, on_timer) == CURLM_OK &&
                   curl().multi_setopt(multi_, CURLMOPT_TIMERDATA, this) == CURLM_OK;
  if (!set) {
    return build_error("the HTTP library refused a multi option");
  }
  return std::nullopt;
}

void Transfer::add() {
  // Adding sets the first timer, at which curl starts the transfer.
  if (curl().multi_add_handle(multi_, easy_.get()) != CURLM_OK) {
    finish(std::unexpected(build_error("the HTTP library could not start the exchange")));
    return;
  }
  added_ = true;
}

void Transfer::watch(curl_socket_t s, int what) {
  auto found = watches_.find(s);
  if (what == CURL_POLL_REMOVE) {
    if (found != watches_.end()) {
      // curl closes the socket itself: hand it back without closing, which also ends the waits on it.
      found->second->descriptor.release();
      watches_.erase(found);
    }
    return;
  }
  if (found == watches_.end()) {
    found = watches_.emplace(s, std::make_shared<Watch>(strand_, s)).first;
  }
  found->second->wanted = what;
  arm(found->second);
}

void Transfer::arm(const std::shared_ptr<Watch>& watch) {
  wait_for(watch, CURL_POLL_IN, &Watch::reading, asio::posix::stream_descriptor::wait_read, CURL_CSELECT_IN);
  wait_for(watch, CURL_POLL_OUT, &Watch::writing, asio::posix::stream_descriptor::wait_write,
           CURL_CSELECT_OUT);
}

// One wait for one direction, unless curl does not want it or it is already waited for.
void Transfer::wait_for(const std::shared_ptr<Watch>& watch, int poll, bool Watch::*pending,
                        asio::posix::descriptor_base::wait_type type, int select) {
  if ((watch->wanted & poll) == 0 || watch.get()->*pending) {
    return;
  }
  watch.get()->*pending = true;
  const curl_socket_t s = watch->descriptor.native_handle();
  watch->descriptor.async_wait(
      type, [self = shared_from_this(), watch, s, pending, select](const asio::error_code& error) {
        watch.get()->*pending = false;
        if (error != asio::error::operation_aborted) {
          self->act(s, error ? CURL_CSELECT_ERR : select);
        }
      });
}

void Transfer::wake_after(long timeout_ms) {
  if (timeout_ms < 0) {
    timer_.cancel();
    return;
  }
  // curl must not be called back from inside its own timer callback: the wake-up comes as a handler.
  if (timeout_ms == 0) {
    // "At once" (how curl starts every transfer) needs no timer.
    timer_.cancel();
    asio::post(strand_, [self = shared_from_this()] { self->act(CURL_SOCKET_TIMEOUT, 0); });
    return;
  }
  timer_.expires_after(std::chrono::milliseconds(timeout_ms));
  timer_.async_wait([self = shared_from_this()](const asio::error_code& error) {
    if (!error) {
      self->act(CURL_SOCKET_TIMEOUT, 0);
    }
  });
}

void Transfer::act(curl_socket_t s, int events) {
  if (finished_) {
    return;
  }
  int running = 0;
  curl().multi_socket_action(multi_, s, events, &running);
  int left = 0;
  while (CURLMsg* message = curl().multi_info_read(multi_, &left)) {
    if (message->msg == CURLMSG_DONE) {
      finish(outcome(message->data.result));
      return;
    }
  }
  // The socket's wait that brought us here has ended; wait again while curl still wants it.
  if (const auto found = watches_.find(s); found != watches_.end()) {
    arm(found->second);
  }
}

std::expected<Answer, Error> Transfer::outcome(CURLcode done) {
  long status = 0;
  curl().easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
  answer_.status = static_cast<std::uint16_t>(status);
  if (head_.stopped) {
    answer_.body.clear();
    return std::move(answer_);
  }
  // A refusal whose body could not be read still counts by its status (its body is then no ApiError).
  if (done != CURLE_OK && status > 299) {
    answer_.body.clear();
    return std::move(answer_);
  }
  if (sink_.over) {
    return std::unexpected(Error::Http{
        Error::Http::Kind::request,
        fmt::format("the answer's body is larger than the {} MiB the client reads", max_body >> 20)});
  }
  if (done != CURLE_OK) {
    const auto kind =
        done == CURLE_OPERATION_TIMEDOUT ? Error::Http::Kind::timeout : Error::Http::Kind::request;
    const std::string text = message_[0] != '\0' ? std::string(message_) : curl().easy_strerror(done);
    return std::unexpected(Error::Http{kind, fmt::format("error sending request: {}", text)});
  }
  return std::move(answer_);
}

void Transfer::finish(std::expected<Answer, Error> result) {
  finished_ = true;
  release();
  Done done = std::move(done_);
  done(std::move(result));
}

// Takes the transfer out of curl (which reports its sockets removed), then lets go of every wait.
void Transfer::release() {
  if (multi_ != nullptr) {
    if (added_) {
      curl().multi_remove_handle(multi_, easy_.get());
      added_ = false;
    }
    for (auto& [s, watch] : watches_) {
      watch->descriptor.release();
    }
    watches_.clear();
    curl().multi_cleanup(multi_);
    multi_ = nullptr;
  }
  timer_.cancel();
  easy_.reset();
}

}  // namespace

void Http::start(Request request, asio::any_io_executor executor, Done done) const {
  std::unique_ptr<CURL, EasyDeleter> easy;
  {
    std::lock_guard lock(copying_);
    easy.reset(curl().easy_duphandle(handle_));
  }
  auto transfer = std::make_shared<Transfer>(executor, std::move(request), std::move(done));
  std::optional<Error> failed =
      easy ? transfer->prepare(std::move(easy))
           : std::optional<Error>(build_error("the HTTP library could not copy its handle"));
  if (failed) {
    transfer->fail(std::move(*failed));
  } else {
    transfer->start();
  }
}

}  // namespace zarne_client::detail
