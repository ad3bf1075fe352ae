// A Facebook comment on a photo.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumavista {

class Comment {
 public:
  // The comments of one object and their authors' first names, as an FQL multiquery. The object-id
  // placeholder "%@" stays in the text for the caller to fill.
  static constexpr std::string_view kQuery =
      R"q({"query1":"select text, fromid, username, time from comment where object_id = %@",)q"
      R"q("query2":"select first_name from user where uid in (select fromid from #query1)"})q";
  // The same for the newest comment only.
  static constexpr std::string_view kTopOneQuery =
      R"q({"query1":"select text, fromid, username, time from comment where object_id == %@ ORDER BY time DESC LIMIT 0,1",)q"
      R"q("query2":"select first_name from user where uid in (select fromid from #query1)"})q";
  static std::string getQuery() { return std::string(kQuery); }
  static std::string getTopOneQuery() { return std::string(kTopOneQuery); }

  // Main thread only.
  std::optional<std::string> text;
  // The author's name: the row's "username", replaced by the author's first name when read through
  // SlideShowInfo.
  std::optional<std::string> user;
  // First the raw time of the comment (seconds since 1970, as the reply gives it), then its display text.
  std::optional<std::string> commentTime;
  std::optional<std::string> object_id;
  // The author's user id as text; absent is the reply's null marker (an unknown author).
  std::optional<std::string> fromid;

  // Turns the raw time in commentTime into its display text, as of `now` (seconds since 1970): under an
  // hour "%i minutes ago", under 16 hours "%i hours ago" (whole units, cut toward zero; a time slightly in
  // the future is "0 minutes ago"), else the date "MM/dd/yyyy" in the local time zone. Nothing when
  // commentTime is absent. A raw time that is not a number reads as its leading number, or 0.
  void updateOnCommentTimeChange(double now);
  // The same as of the current time.
  void updateOnCommentTimeChange();
};

// The display text of a comment made at `time` as of `now` (both seconds since 1970).
std::string commentTimeDisplayText(double time, double now);

}  // namespace lumavista
