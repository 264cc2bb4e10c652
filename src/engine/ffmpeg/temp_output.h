// Where a conversion writes until its file is complete: a file of our own in the output folder,
// named ".NAME.tavero-PID-N.part" after the final name, and moved to the final name at the end.
//
// While it exists, the process that made it holds an advisory lock on it. A run that finds such
// a file can so tell the leftovers of a process that died (a crash, SIGKILL, a power cut) from
// the file of a conversion still going on in another process.
#pragma once

#include <string>

namespace tavero::engine::ffmpeg {

class TempOutput {
  public:
    // Removes the leftovers of dead processes in the final name's folder, then creates the
    // temporary file. Throws MediaError when the folder cannot be written into.
    explicit TempOutput(const std::string& finalPath);
    // Removes the temporary file unless it was committed.
    ~TempOutput();
    TempOutput(const TempOutput&) = delete;
    TempOutput& operator=(const TempOutput&) = delete;

    const std::string& path() const { return path_; }

    // Moves the file to its final name and returns the name it now has. With `replace`, the
    // final name, replacing whatever is there, in one step. Without, nothing is replaced: the
    // final name if it is still free, else the first free of its "-1", "-2" ... forms. Throws
    // MediaError when the file cannot be moved; it is then removed.
    std::string commit(bool replace);

  private:
    std::string final_;
    std::string path_;
    int lockFd_ = -1;
    bool committed_ = false;
};

// Removes what processes of this program left in `folder` when they died: only files named as
// above, only regular files, only when the process of the name's id runs no more and no process
// holds the file's lock. Does nothing where the folder cannot be read.
void removeStaleTemporaries(const std::string& folder);

}  // namespace tavero::engine::ffmpeg
