// The comments model of one picture query: the photos, every photo's comments keyed by the photo's object
// id (in reply order), and the comment authors' first names keyed by user id. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/comment.h"
#include "app/shell/picture.h"

namespace lumavista {

class SlideShowInfo {
 public:
  std::vector<std::shared_ptr<Picture>> pictures;
  std::map<std::string, std::vector<std::shared_ptr<Comment>>> comments;
  std::map<std::string, std::string> users;

  // The first comment kept under the picture's object id, its user set to its author's first name (absent
  // when the author is not among the users; unchanged when the author is unknown, the reply's null
  // marker). Null when the picture has no comments.
  std::shared_ptr<Comment> getLatestCommentForPicture(const Picture& picture) const;
  // Every comment kept under the picture's object id, each one's user set the same way. Null when the
  // picture has no entry.
  const std::vector<std::shared_ptr<Comment>>* getCommentsForPicture(const Picture& picture) const;

 private:
  void setAuthorName(Comment& comment) const;
};

}  // namespace lumavista
