#pragma once
// Writing whole files and whole buffers.
//
//   if (!files::writeAll(fd, text.data(), text.size())) fail(errno);
//   files::ReplaceOptions o;  o.durable = true;                   // settings, keys: survive a crash
//   if (files::replaceFile(path, text, o) != files::Replaced) fail(errno);
#include <cstddef>
#include <string>
#include <string_view>

namespace files {

// Writes all `count` bytes of `data` to `fd`: again after an interrupted call and after a short write. On
// failure false with errno set, and `written` (when given) says how many bytes went. A write that takes no
// byte fails with EIO rather than trying for ever.
bool writeAll(int fd, const void* data, std::size_t count, std::size_t* written = nullptr);
inline bool writeAll(int fd, std::string_view data)
{
    return writeAll(fd, data.data(), data.size());
}

struct ReplaceOptions
{
    // The temporary's name before mkstemp's six letters; empty for "<path>.". It must lie in the folder of
    // `path`, or the rename cannot be one step.
    std::string tempPrefix;
    // Private: 0600, as mkstemp makes it. Document: what a new file of the user gets (0666 less the umask).
    enum class Mode { Private, Document } mode = Mode::Private;
    // fsync the content before the rename, and the folder after it.
    bool durable = false;
};

enum ReplaceResult {
    Replaced,
    CannotCreate, // no temporary could be made in the folder: nothing changed
    CannotWrite,  // the temporary could not be written or renamed: it is gone, and `path` is as it was
};

// Puts `text` in place of `path` through a new temporary file beside it, renamed over `path` in one step,
// so that a reader finds the old content or the new and never a part. errno says why on failure.
ReplaceResult replaceFile(const std::string& path, std::string_view text, const ReplaceOptions& options = {});

} // namespace files
