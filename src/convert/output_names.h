// Naming a row's output file: the source's name in the output folder with the output format's
// extension, made unique or chosen to be written over, and never the source itself.
#pragma once

#include <string>
#include <vector>

#include "window/forms.h"

namespace tavero::convert {

// A path as the list or the output-folder box holds it, as the system takes it: unchanged where
// a name may begin or end with blanks; without its outer blanks on Windows, where none can.
std::string pathFromText(const std::string& text);

// The output file of a source: the output folder, the source's name with the current output
// format's extension, made unique with "-1", "-2" ... unless overwriting is allowed. Never the
// source itself, nor the name of a row converting at the same time.
std::string MakeOutputFileName(const window::TForm1& form, const std::string& source);

// The names a run has in use: the files it has written, which overwriting never targets, and
// the names given to rows converting at the same time, whose files appear only when they end.
struct NamesInUse {
    std::vector<std::string> written;
    std::vector<std::string> reserved;
};

// The same, and whether the file at that name is to be written over. Overwriting is chosen only
// for a name that is free or holds a file that is neither the source of a row in the list nor a
// file the run has written (compared as files, so links and other spellings count); otherwise
// the name is made unique. A name reserved by a converting row is never chosen.
struct OutputFileChoice {
    std::string path;
    bool replaceExisting = false;
};
OutputFileChoice chooseOutputFile(const window::TForm1& form, const std::string& source,
                                  const NamesInUse& inUse = {});

// `path` with its extension replaced by `extension` (".mp4"); when that name is taken, the first
// of base-1.mp4, base-2.mp4 ... that is not. A name is taken by anything: a file, a folder or a
// link.
std::string UniqueOutputName(const std::string& path, const std::string& extension);

}  // namespace tavero::convert
