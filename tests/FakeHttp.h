/*
 * Records posted requests in order and leaves their replies pending until the test calls Reply or
 * Fail with a request's index.
 */
#pragma once
#include <string>
#include <vector>

#include "platform/Http.h"

// A transport whose replies the test writes by hand.
class FakeHttp : public platform::Http {
 public:
  struct Request {
    std::string url, endpoint;
    platform::FormFields fields;
    platform::Pending<platform::HttpReply> pending;
    std::string Field(const std::string& name) const {
      for (auto& [k, v] : fields)
        if (k == name) return v;
      // A marker instead of an empty string, so a test can tell a missing field from an empty one.
      return "<absent>";
    }
  };
  platform::Pending<platform::HttpReply> Post(const std::string& url,
                                              const platform::FormFields& fields) override {
    // The endpoint is the text after the last slash. Without a slash, rfind gives npos, npos + 1
    // wraps to 0, and the whole URL is used.
    requests.push_back({url, url.substr(url.rfind('/') + 1), fields, {}});
    return requests.back().pending;
  }
  void Reply(size_t i, std::string body, long status = 200) {
    // An index out of range throws, including a -1 from Last converted to size_t.
    requests.at(i).pending.Set(platform::HttpReply{false, status, std::move(body)});
  }
  void Fail(size_t i) { requests.at(i).pending.Set(platform::HttpReply{true, 0, {}}); }
  // Index of the latest request to an endpoint, or -1.
  int Last(const std::string& endpoint) const {
    for (int i = static_cast<int>(requests.size()) - 1; i >= 0; --i)
      if (requests[i].endpoint == endpoint) return i;
    return -1;
  }
  int Count(const std::string& endpoint) const {
    int n = 0;
    for (auto& r : requests) n += r.endpoint == endpoint;
    return n;
  }
  std::vector<Request> requests;
};
