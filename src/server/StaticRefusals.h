#pragma once
#include <string_view>

#include "platform/Http.h"

namespace server {

// Every way the game server, or the way to it, can turn an action down. Each has one text, so a
// player reads the same words for the same cause whichever button asked.
enum class Refusal {
  kNetwork,        // no answer: connection, time-out, transport gone
  kBusy,           // HTTP 503: nothing was done, the same request may go again later
  kToken,          // HTTP 401: the token is unknown or was replaced by a login elsewhere
  kElsewhere,      // the account check found another device's login
  kAccountGone,    // the account check found no such account
  kOldVersion,     // the account check asks for a newer client
  kServerFault,    // any other HTTP error
  kMalformed,      // an answer outside the endpoint's grammar
  kInFlight,       // the same action's exchange is still on its way
  kShortMasonry,   // upmasonry 3
  kShortTalent,    // savetalent 2
  kNameTaken,      // formalzc 2
  kNotRegistered,  // formalzc 3: a name or save the server refuses, or too many registrations
  kWrongPassword,  // formallogin 1
  kNoCloudCopy,    // zdmember 1
  kUploadedToday,  // refusernew 2
  kVideosToday,    // savenum 0: today's videos of that kind are all watched (keep last)
};

class StaticRefusals {
 public:
  static const char* Text(Refusal refusal);
  // Why `endpoint` did not accept `reply`, for a reply its caller found not to be an acceptance:
  // the transport's kinds first, then the endpoint's own refusal codes (the reply's first
  // field), else an answer outside the grammar.
  static Refusal Of(std::string_view endpoint, const platform::HttpReply& reply);
  static const char* TextOf(std::string_view endpoint, const platform::HttpReply& reply) {
    return Text(Of(endpoint, reply));
  }
};

}  // namespace server
