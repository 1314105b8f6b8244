#pragma once
// A book's newest entries as an Atom feed: `?book=NAME&feed`. The feed's
// validators come from the data file (its size and the time it was last
// changed), so a reader that already holds the current feed is answered
// "304 Not Modified" without a record being read.
#include "actions/action.h"

namespace vellumo {

// The number of entries a feed carries, newest first.
constexpr int kFeedEntries = 20;

// Answers the feed request; returns the exit status.
Response ServeFeed(RequestContext& ctx);

// The program's absolute address, for the feed's links: the SiteAddress
// setting when set, else the scheme the request came by and its host,
// followed by the script's address. The feed answers the reader who asked,
// under the host that reader named; mail takes SiteAddress alone
// (MailLinkBase).
std::string ProgramAddress(const RequestContext& ctx);

}  // namespace vellumo
