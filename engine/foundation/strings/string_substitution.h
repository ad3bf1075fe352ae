// Display names of catalogue items. A name may carry its own text in the embedded form
// "<str t=TTTTT i=III>" + text + a six-character closing tag; an override table could replace it, but no
// substitution resource exists on this platform, so the table stays empty and the answers come from the
// names themselves. Brush definition files name their substitution entry in the attributes
// "substitution-table" and "substitution-index" of their "format-control-parameters" element.
#pragma once

#include "engine/foundation/strings/kd_string.h"

#include <map>
#include <string>

class CStringSubstitution {
 public:
  // Parse state of getSubstitutionIndex.
  struct BrushXmlData {
    short table = -1;
    short index = -1;
    bool found = false;
  };

  // The singleton; the first call makes it and opens its resource (nothing to open here).
  static CStringSubstitution* getInstance();
  // getInstance, then whether a substitution resource is open: never on this platform.
  static bool initInstance();

  virtual ~CStringSubstitution();

  // The override text of name: true and out set, or false with out untouched.
  bool getOverrideValue(std::string const& name, std::string& out) const;
  // The text embedded in s (the bytes after the 19-character prefix, less the 6-character closing tag,
  // at most 255) as a Pascal string; the empty string when s has 25 bytes or fewer. True when not empty.
  static bool getEmbeddedString(char const* s, unsigned char* out);

  // The display text of in: an override (true); else, for a name in the embedded form, its embedded text
  // (true); else false with out = in.
  bool getDisplayString(std::string const& in, std::string& out) const;
  // The same over Pascal strings (out: at most 255 bytes).
  bool getDisplayString(unsigned char const* in, unsigned char* out) const;
  // The display text of the Pascal name in, copied to out when it is not empty (true); false with out
  // untouched when in is null or empty or its text is empty. Table and index do not change the answer.
  bool getDisplayString(short table, short index, unsigned char const* in, unsigned char* out) const;

  // Reads the substitution entry of the brush definition file at path: true with table and index when
  // both attributes were seen and the file parsed up to them; otherwise false, table and index untouched.
  static bool getSubstitutionIndex(TKdStringUTF8 const& path, short& table, short& index);
  // The element handler of getSubstitutionIndex; data is a BrushXmlData.
  static void BrushXmlTagStart(void* data, char const* name, char const** attributes);

  static CStringSubstitution* mypInstance;

 private:
  CStringSubstitution() = default;
  void openResourceFile();

  short mResourceId = -1;
  std::map<std::string, std::string> mOverrides;
};

// Would make the substitution resource current during a lookup; there is none on this platform.
class ResourceHelper {
 public:
  ResourceHelper(short resource_id, bool use);
  ~ResourceHelper();
};
