/*
 * Finds a picture's comments by its object id and fills in the author names at the moment of
 * reading, so a user added to the map after the comments still gets named. The shared comments are
 * changed in place although the methods are const, and the list handed out by pointer belongs to
 * the map and lasts only as long as its entry.
 */
#include "app/shell/slide_show_info.h"

namespace lumavista {

void SlideShowInfo::setAuthorName(Comment& comment) const {
  if (!comment.fromid) return;  // the null marker: the row's own "username" stays
  const auto it = users.find(*comment.fromid);
  comment.user = it != users.end() ? std::optional<std::string>(it->second) : std::nullopt;
}

std::shared_ptr<Comment> SlideShowInfo::getLatestCommentForPicture(const Picture& picture) const {
  if (!picture.object_Id) return nullptr;
  const auto it = comments.find(*picture.object_Id);
  if (it == comments.end() || it->second.empty() || !it->second.front()) return nullptr;
  setAuthorName(*it->second.front());
  return it->second.front();
}

const std::vector<std::shared_ptr<Comment>>* SlideShowInfo::getCommentsForPicture(const Picture& picture) const {
  if (!picture.object_Id) return nullptr;
  const auto it = comments.find(*picture.object_Id);
  if (it == comments.end()) return nullptr;
  for (const std::shared_ptr<Comment>& comment : it->second)
    if (comment) setAuthorName(*comment);
  return &it->second;
}

}  // namespace lumavista
