// kelozarne-demo-service: the service's twelve operations over in-memory demo data, for trying the
// desktop app by hand. One user ("demo@example.com", password "demo"), two companies, tracking with
// activity and screenshots on and a 5-minute idle threshold. Prints its base URL on the first line of
// standard output, then serves until interrupted. Nothing is stored on disk.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <regex>
#include <string>

namespace {

using nlohmann::json;

// Wall-clock milliseconds since the Unix epoch; every timestamp, token expiry and query bound in
// this service uses that scale.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// 15 minutes, i.e. 900,000 ms.
constexpr std::int64_t access_lifetime_ms = 15 * 60 * 1000;
// 30 days, i.e. 2,592,000,000 ms. That exceeds a 32-bit int, hence the 30LL.
constexpr std::int64_t session_lifetime_ms = 30LL * 24 * 60 * 60 * 1000;

// A work session; ended_at stays empty while the user is still on the clock.
struct Session {
  std::string id, company_id;
  std::int64_t started_at = 0;
  std::optional<std::int64_t> ended_at;
};

// Holds all demo state in memory. It takes no lock itself; main's route wrapper holds one mutex
// around every call into it.
class Demo {
 public:
  // Missing or non-string fields read as empty strings through value, so they fail the match. On
  // success the status is left at the caller's 200.
  json login(const json& body, int& status) {
    if (body.value("email", "") != "demo@example.com" || body.value("password", "") != "demo") {
      status = 401;
      return error("invalid_credentials", "That email and password don't match an account.");
    }
    return issue_tokens();
  }

  // Each refresh token works once: it is erased before the new pair is issued, so sending it again
  // gives 401.
  json refresh(const json& body, int& status) {
    auto it = refresh_tokens_.find(body.value("refresh_token", ""));
    if (it == refresh_tokens_.end()) {
      status = 401;
      return error("unauthorized", "Your session has ended.");
    }
    refresh_tokens_.erase(it);
    return issue_tokens();
  }

  // Needs "Bearer " followed by a known access token whose stored expiry is still ahead of now.
  bool authorised(const httplib::Request& req) const {
    const auto header = req.get_header_value("Authorization");
    constexpr std::string_view scheme = "Bearer ";
    if (!header.starts_with(scheme)) return false;
    auto it = access_tokens_.find(header.substr(scheme.size()));
    return it != access_tokens_.end() && it->second > now_ms();
  }

  void logout(const httplib::Request& req) {
    // substr(7) drops the seven characters of "Bearer ". The logout route requires a token, so
    // authorised has already confirmed the prefix.
    access_tokens_.erase(req.get_header_value("Authorization").substr(7));
  }

  // Built afresh on each call; the same two companies serve both listing and name lookup.
  static json companies() {
    return json::array({
        {{"id", "northwind"}, {"name", "Northwind Bakery"}, {"role", "worker"}},
        {{"id", "harbor"}, {"name", "Harbor Studio"}, {"role", "owner"}},
    });
  }

  static std::optional<std::string> company_name(const std::string& id) {
    for (const auto& c : companies())
      if (c["id"] == id) return c["name"].get<std::string>();
    return std::nullopt;
  }

  // Returns the first open session with its company name, or JSON null when none is open.
  // company_name is dereferenced unchecked because clock_in is reached only after the known check
  // on the company.
  json active_session() const {
    for (const auto& s : sessions_)
      if (!s.ended_at) return {{"session", to_json(s)}, {"company_name", *company_name(s.company_id)}};
    return nullptr;
  }

  // At most one open session across all companies: any open one gives 409. Ids count up from "s1",
  // so the third session created is "s3", and creation answers 201.
  json clock_in(const std::string& company, int& status) {
    for (const auto& s : sessions_) {
      if (!s.ended_at) {
        status = 409;
        return error("already_clocked_in", "You are already on the clock.");
      }
    }
    sessions_.push_back({"s" + std::to_string(sessions_.size() + 1), company, now_ms(), std::nullopt});
    status = 201;
    return to_json(sessions_.back());
  }

  // The id, the company and the open state must all match. Closing an ended session, or naming it
  // under another company, gives 404.
  json clock_out(const std::string& company, const std::string& id, int& status) {
    for (auto& s : sessions_) {
      if (s.id == id && s.company_id == company && !s.ended_at) {
        s.ended_at = now_ms();
        return to_json(s);
      }
    }
    status = 404;
    return error("not_found", "That work session is not open.");
  }

  // Clips each of the company's sessions to [from, to], with open sessions running until now, and
  // skips those with nothing left. Removed time is subtracted, and gaps between consecutive kept
  // sessions become breaks. E.g. sessions 9:00–11:00 and 11:30–13:00 with from = 10:00 give 1 h +
  // 1.5 h = 2.5 h worked and one 30-minute break.
  json work_day(const std::string& company, std::int64_t from, std::int64_t to) const {
    const auto as_of = now_ms();
    json day_sessions = json::array();
    json breaks = json::array();
    std::int64_t worked = 0;
    std::optional<std::int64_t> last_end;
    for (const auto& s : sessions_) {
      if (s.company_id != company) continue;
      const auto start = std::max(s.started_at, from);
      const auto end = std::min(s.ended_at.value_or(as_of), to);
      if (end <= start) continue;
      const auto removed = removed_within(start, end);
      day_sessions.push_back({{"session", to_json(s)}, {"duration_ms", end - start - removed}});
      worked += end - start - removed;
      // A break needs an earlier kept session and a positive gap after it. Sessions are taken in
      // the order stored, which is creation order.
      if (last_end && start > *last_end)
        breaks.push_back({{"start", *last_end}, {"end", start}, {"duration_ms", start - *last_end}});
      last_end = end;
    }
    std::int64_t break_ms = 0;
    for (const auto& b : breaks) break_ms += b["duration_ms"].get<std::int64_t>();
    return {{"company_id", company}, {"user_id", user_id}, {"from", from},          {"to", to},
            {"as_of", as_of},        {"worked_ms", worked}, {"break_ms", break_ms}, {"sessions", day_sessions},
            {"breaks", breaks}};
  }

  // Empty or reversed spans are dropped.
  void remove_time(std::int64_t from, std::int64_t to) {
    if (to > from) removed_.emplace_back(from, to);
  }

  static json error(const std::string& code, const std::string& message) {
    return {{"code", code}, {"message", message}};
  }

  static constexpr const char* user_id = "u-demo";

 private:
  // Every login or refresh makes a new token pair and stores both expiries. The session id is
  // "ms-" plus the first 8 characters of the refresh token.
  json issue_tokens() {
    const auto access = random_token();
    const auto refresh = random_token();
    const auto now = now_ms();
    access_tokens_[access] = now + access_lifetime_ms;
    refresh_tokens_[refresh] = now + session_lifetime_ms;
    return {{"user",
             {{"id", user_id}, {"email", "demo@example.com"}, {"name", "Demo Worker"}, {"email_verified", true}}},
            {"session_id", "ms-" + refresh.substr(0, 8)},
            {"access_token", access},
            {"access_expires_at", now + access_lifetime_ms},
            {"refresh_token", refresh},
            {"session_expires_at", now + session_lifetime_ms}};
  }

  // 32 characters drawn from the 36 letters and digits. sizeof alphabet counts the terminating
  // NUL, so the last valid index is sizeof - 2 = 35.
  std::string random_token() {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string out(32, ' ');
    for (auto& c : out) c = alphabet[pick(random_)];
    return out;
  }

  // Sums each removed span's overlap with [start, end]; spans outside contribute 0 through the
  // max. E.g. a span of 10:15–10:45 against 10:00–11:00 removes 30 minutes.
  std::int64_t removed_within(std::int64_t start, std::int64_t end) const {
    std::int64_t total = 0;
    for (const auto& [a, b] : removed_) total += std::max<std::int64_t>(0, std::min(b, end) - std::max(a, start));
    return total;
  }

  // ended_at is left out entirely while the session is open.
  static json to_json(const Session& s) {
    json out = {{"id", s.id}, {"company_id", s.company_id}, {"user_id", user_id}, {"started_at", s.started_at}};
    if (s.ended_at) out["ended_at"] = *s.ended_at;
    return out;
  }

  std::map<std::string, std::int64_t> access_tokens_, refresh_tokens_;
  std::vector<Session> sessions_;
  std::vector<std::pair<std::int64_t, std::int64_t>> removed_;
  std::mt19937_64 random_{std::random_device{}()};
};

// Lets the signal handlers, which capture nothing, reach the server.
httplib::Server* running = nullptr;

}  // namespace

int main(int argc, char** argv) {
  // 0 means any free port.
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Any other argument, or --port without a value, prints usage and exits with 2.
    if (arg == "--port" && i + 1 < argc) {
      port = std::stoi(argv[++i]);
    } else {
      std::cerr << "usage: kelozarne-demo-service [--port N]\n";
      return 2;
    }
  }

  // The demo, the mutex and the server live in main for the whole run; every handler captures them
  // by reference.
  Demo demo;
  std::mutex mutex;
  httplib::Server server;

  // Every route: parse the JSON body if any, check the bearer token where needed, answer JSON.
  const auto route = [&](bool needs_token, auto&& body_of) {
    return [&, needs_token, body_of](const httplib::Request& req, httplib::Response& res) {
      // One lock spans the whole handling, since Demo has no locking of its own and httplib can
      // run handlers on several threads.
      std::lock_guard lock(mutex);
      int status = 200;
      json answer;
      if (needs_token && !demo.authorised(req)) {
        status = 401;
        answer = Demo::error("unauthorized", "Sign in again.");
      } else {
        // Parses without exceptions: an empty or malformed body yields a discarded value. That
        // value is no object, so login, refresh and time removal answer 400.
        const auto body = json::parse(req.body, nullptr, false);
        answer = body_of(req, body, status);
      }
      res.status = status;
      // A 204 carries no body, so any answer built alongside it is not sent.
      if (status != 204) res.set_content(answer.dump(), "application/json");
    };
  };
  // The first capture group of the route's pattern, i.e. the company id.
  const auto company_of = [](const httplib::Request& req) { return req.matches[1].str(); };
  // Sets 404 for an unknown company and returns false; the caller supplies the error body.
  const auto known = [&](const httplib::Request& req, int& status) {
    if (Demo::company_name(company_of(req))) return true;
    status = 404;
    return false;
  };

  server.Post("/api/auth/mobile/login", route(false, [&](auto&, const json& b, int& s) {
                return b.is_object() ? demo.login(b, s) : (s = 400, Demo::error("bad_request", "Invalid body."));
              }));
  server.Post("/api/auth/mobile/refresh", route(false, [&](auto&, const json& b, int& s) {
                return b.is_object() ? demo.refresh(b, s) : (s = 400, Demo::error("bad_request", "Invalid body."));
              }));
  server.Post("/api/auth/logout", route(true, [&](const httplib::Request& r, const json&, int& s) {
                demo.logout(r);
                s = 204;
                return json();
              }));
  server.Get("/api/companies", route(true, [](auto&, const json&, int&) { return Demo::companies(); }));
  server.Get("/api/me/active-session", route(true, [&](auto&, const json&, int&) { return demo.active_session(); }));
  server.Get("/api/companies/([^/]+)/day", route(true, [&](const httplib::Request& r, const json&, int& s) {
               if (!known(r, s)) return Demo::error("not_found", "No such company.");
               if (!r.has_param("from") || !r.has_param("to")) {
                 s = 400;
                 return Demo::error("bad_request", "from and to are required.");
               }
               return demo.work_day(company_of(r), std::stoll(r.get_param_value("from")),
                                    std::stoll(r.get_param_value("to")));
             }));
  server.Get("/api/companies/([^/]+)/tracking", route(true, [&](const httplib::Request& r, const json&, int& s) {
               if (!known(r, s)) return Demo::error("not_found", "No such company.");
               return json{{"activity", true}, {"screenshots", true}, {"idle_minutes", 5}};
             }));
  server.Post("/api/companies/([^/]+)/clock-in", route(true, [&](const httplib::Request& r, const json&, int& s) {
                if (!known(r, s)) return Demo::error("not_found", "No such company.");
                return demo.clock_in(company_of(r), s);
              }));
  server.Post("/api/companies/([^/]+)/sessions/([^/]+)/clock-out",
              route(true, [&](const httplib::Request& r, const json&, int& s) {
                return demo.clock_out(company_of(r), r.matches[2].str(), s);
              }));
  server.Post("/api/companies/([^/]+)/activity", route(true, [&](const httplib::Request& r, const json&, int& s) {
                // A known company gets 204, so the error body built next is never sent. An unknown
                // one keeps 404 and sends it.
                if (known(r, s)) s = 204;
                return Demo::error("not_found", "No such company.");
              }));
  server.Post("/api/companies/([^/]+)/activity/screenshots",
              route(true, [&](const httplib::Request& r, const json&, int& s) {
                if (!known(r, s)) return Demo::error("not_found", "No such company.");
                s = 201;
                // The id comes from the clock. taken_at echoes the query parameter, or 0 when
                // absent.
                return json{{"id", "shot-" + std::to_string(now_ms())},
                            {"taken_at", std::stoll(r.get_param_value("taken_at").empty()
                                                        ? "0"
                                                        : r.get_param_value("taken_at"))}};
              }));
  server.Post("/api/companies/([^/]+)/time/remove", route(true, [&](const httplib::Request& r, const json& b, int& s) {
                if (!known(r, s)) return Demo::error("not_found", "No such company.");
                if (!b.is_object() || !b.contains("from") || !b.contains("to")) {
                  s = 400;
                  return Demo::error("bad_request", "from and to are required.");
                }
                demo.remove_time(b["from"].get<std::int64_t>(), b["to"].get<std::int64_t>());
                s = 204;
                return json();
              }));
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    std::fprintf(stderr, "%s %s -> %d\n", req.method.c_str(), req.path.c_str(), res.status);
  });

  // With a port given, exactly that port is bound, and failure gives -1. Otherwise
  // bind_to_any_port picks a free port and returns its number.
  const int bound = port ? (server.bind_to_port("127.0.0.1", port) ? port : -1) : server.bind_to_any_port("127.0.0.1");
  if (bound <= 0) {
    std::cerr << "kelozarne-demo-service: cannot listen on 127.0.0.1\n";
    return 1;
  }
  running = &server;
  // Captureless lambdas convert to plain signal handlers. stop makes listen_after_bind return, so
  // main exits with 0.
  std::signal(SIGINT, [](int) { running->stop(); });
  std::signal(SIGTERM, [](int) { running->stop(); });
  // std::endl flushes, so a parent reading standard output sees the URL before serving starts.
  std::cout << "http://127.0.0.1:" << bound << std::endl;
  server.listen_after_bind();
  return 0;
}
