// The engine's data files, resource files and content folders, and the default file names of content
// types.
//
// ContentsManager owns one content object per kind of file or folder the engine may use. On this platform
// the content objects are inert: Open does nothing and answers false, Validate answers false (so the user
// preferences are never written back), and Close does nothing for a resource file and throws for the
// others.
#pragma once

#include "engine/foundation/strings/kd_string.h"
#include "engine/foundation/types.h"

// A kind of content file or folder; the values mean what GetDefaultFileName's table gives them.
enum ContentType : UInt8 {};
// The platform a file name is asked for; 0 counts as 1 only for a type without a general name.
enum PlatformType : UInt8 {};
// A location of contents.
enum ContentDomain : SInt32 {};

class TinvoloContents {
 public:
  TinvoloContents() = default;
  virtual ~TinvoloContents();
  // Not implemented for this class: throws the character string
  // "Unimplemented Close() for this TinvoloContents".
  virtual void Close();
  // Whether the content is usable; false on this platform.
  virtual bool Validate();

  // Opens nothing on this platform: answers false and changes nothing.
  bool Open(TKdStringUTF8 path, ContentDomain domain, UInt32 options, bool flag);
};

class ContentsFolder : public TinvoloContents {
 public:
  ~ContentsFolder() override;
};

class DataFile : public TinvoloContents {
 public:
  ~DataFile() override;
};

class ResourceFile : public TinvoloContents {
 public:
  explicit ResourceFile(bool flag) : m_flag(flag) {}
  ~ResourceFile() override;
  // Sets the reference number to -1 (closed) through SetFRefNum.
  void Close() override;
  // Has no effect on this platform: the reference number keeps its value.
  void SetFRefNum(SInt16 refNum, bool flag);

 private:
  SInt16 m_fRefNum = -1;  // -1: closed
  bool m_flag;
};

class ContentsManager {
 public:
  // The singleton, made on first use and never destroyed.
  static ContentsManager* GetInstance();

  virtual ~ContentsManager();

  // The data file of the user preferences; the same object on every call.
  DataFile* GetUserPrefs() { return &m_userPrefs; }

  // The default name of a file or folder of the content type: a fixed name for types 22 to 30, the
  // indexed string of the type's table entry for types 1 to 20 (empty when the string tables lack it),
  // and the empty string for every other type. Platform 1 takes the platform-1 entry where a type has
  // one; platform 0 takes it only for a type whose general index is missing, and the general entry
  // otherwise.
  TKdStringUTF8 GetDefaultFileName(ContentType type, PlatformType platform);

  // Does nothing on this platform.
  void DeactivateEmbeddedFonts();

 private:
  ContentsManager();

  static ContentsManager* s_contentsManager;

  // The content objects, in their order of construction. Only the user preferences are ever reached.
  ResourceFile m_resourceFile1{true};
  ResourceFile m_resourceFile2{false};
  ResourceFile m_resourceFile3{false};
  ResourceFile m_resourceFile4{false};
  ResourceFile m_resourceFile5{false};
  ResourceFile m_resourceFile6{false};
  ResourceFile m_resourceFile7{false};
  ResourceFile m_resourceFile8{false};
  ResourceFile m_resourceFile9{false};
  DataFile m_dataFile10;
  ContentsFolder m_folder11;
  DataFile m_dataFile12;
  ContentsFolder m_folder13;
  ContentsFolder m_folder14;
  DataFile m_dataFile15;
  DataFile m_userPrefs;
  DataFile m_dataFile17;
  ContentsFolder m_folder18;
  DataFile m_dataFile19;
};
