#pragma once
#include <deque>
#include <string>
#include <utility>

#include "platform/Http.h"

// The device's own transport losing the first `lost` exchanges of `endpoint`: once the server
// has acted on them (`reaches`), or before they reach it. The device sees a network error.
class LossyHttp : public platform::Http {
 public:
  LossyHttp(platform::Http& real, std::string endpoint, int lost, bool reaches = true)
      : real_(real), endpoint_(std::move(endpoint)), lost_(lost), reaches_(reaches) {}
  platform::Pending<platform::HttpReply> Post(const std::string& url,
                                              const platform::FormFields& fields) override {
    if (url.substr(url.rfind('/') + 1) != endpoint_ || lost_ == 0) return real_.Post(url, fields);
    --lost_;
    platform::Pending<platform::HttpReply> from_server;
    if (reaches_) from_server = real_.Post(url, fields);
    cut_.push_back({from_server, {}});
    return cut_.back().to_game;
  }
  // Lets the lost exchanges fail once the server has answered them; call between frames.
  void Pass() {
    for (Cut& c : cut_) {
      if ((!reaches_ || c.from_server.Ready()) && !c.to_game.Ready())
        c.to_game.Set(platform::HttpReply{});
    }
  }

 private:
  struct Cut {
    platform::Pending<platform::HttpReply> from_server, to_game;
  };
  platform::Http& real_;
  std::string endpoint_;
  int lost_;
  bool reaches_;
  std::deque<Cut> cut_;
};
