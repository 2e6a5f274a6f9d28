#include "platform/win32/win32_dos_files.h"

#include <aclapi.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "base/ascii.h"
#include "base/utf8.h"
#include "platform/win32/console_cp437.h"
#include "platform/win32/dos_winerror.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/win32_file_sharing.h"

namespace duskmire {
namespace {

// DOS's own code for a handle that is not open (a caller's mistake, never a system fault).
constexpr std::uint16_t kInvalidHandle = dos_code::kInvalidHandle;
// Others may read, write, rename and delete while a file is open here, as on DOS.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The largest single transfer asked of Windows (DWORD counts).
constexpr std::size_t kChunk = std::size_t{1} << 30;
// The attributes a replaced file keeps.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

DosError Error(std::uint16_t code, DosOp op, std::uint32_t err) {
  return DosError{code, op, static_cast<std::uint16_t>(err)};
}

DosError WinError(std::uint32_t err, DosOp op) {
  return Error(DosCodeForWinError(err, op), op, err);
}

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

// The directory part of a path, with its separator ("C:\LORD\" of "C:\LORD\3RDPARTY.DAT",
// "C:" of "C:3RDPARTY.DAT", empty for a bare name).
std::wstring DirectoryOf(const std::wstring& path) {
  std::size_t end = path.size();
  while (end > 0 && !IsSeparator(path[end - 1]) && !(end == 2 && path[1] == L':')) --end;
  return path.substr(0, end);
}

// The offset of a write that goes to the end of the file, wherever that is by then.
constexpr std::uint64_t kWriteToEnd = ~std::uint64_t{0};

OVERLAPPED At(std::uint64_t pos) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(pos & 0xFFFFFFFFu);
  o.OffsetHigh = static_cast<DWORD>(pos >> 32);
  return o;
}

// Windows' own words for error `err`, in the system's language, without the line end.
std::string WindowsWords(std::uint32_t err) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, err, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string words = n > 0 && text != nullptr ? std::string(text, n) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ')) {
    words.pop_back();
  }
  return words;
}

// A Windows path as DOS text (code page 437; a character it lacks as "?").
std::string Narrow(const std::wstring& wide) {
  std::string out;
  if (WideToCp437(wide, out)) return out;
  out.clear();
  for (wchar_t c : wide) {
    std::string one;
    out += WideToCp437(std::wstring(1, c), one) ? one : std::string("?");
  }
  return out;
}

// `e` with the DOS path, the Windows path and Windows' words filled in.
DosError Described(DosError e, std::string_view dos_path, const std::wstring& wide) {
  if (e.dos_path.empty()) e.dos_path = std::string(dos_path);
  if (e.native_path.empty() && !wide.empty()) e.native_path = Narrow(wide);
  if (e.reason.empty()) {
    if (e.detail != 0) {
      e.reason = WindowsWords(e.detail);
    } else if (e.code == dos_code::kDiskRead) {
      e.reason = "the file ended before the bytes asked for";
    } else if (e.code == dos_code::kDiskWrite) {
      e.reason = "Windows took no more bytes (the disk is full)";
    }
  }
  return e;
}

bool EqualIgnoringCase(wchar_t a, wchar_t b) {
  auto up = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; };
  return up(a) == up(b);
}

// The full form of a Windows path ("D:\\BBS\\C" of "d:/bbs/c/"), without a trailing
// separator except at a root.
std::wstring FullPath(const std::wstring& path) {
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  std::wstring full = path;
  if (n > 0) {
    full.assign(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    full.resize(n);
  }
  while (full.size() > 3 && IsSeparator(full.back())) full.pop_back();
  return full;
}

// The names of `path` below `root`, or nothing when `root` does not hold it.
std::optional<std::vector<std::wstring>> NamesBelow(const std::wstring& root,
                                                    const std::wstring& path) {
  if (path.size() < root.size()) return std::nullopt;
  for (std::size_t i = 0; i < root.size(); ++i) {
    if (!EqualIgnoringCase(root[i], path[i]) && !(IsSeparator(root[i]) && IsSeparator(path[i]))) {
      return std::nullopt;
    }
  }
  std::size_t i = root.size();
  if (i < path.size() && !IsSeparator(path[i]) && !IsSeparator(root.back())) return std::nullopt;
  std::vector<std::wstring> names;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i])) ++i;
    std::size_t end = i;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > i) names.push_back(path.substr(i, end - i));
    i = end;
  }
  return names;
}

// Reads a DOSBox configuration whole; only a regular file, and one of a configuration's size.
bool ReadConfigFile(const std::string& path, std::string& text, std::string& error) {
  constexpr DWORD kMaxConf = 1 << 20;
  UniqueHandle h(win32_system_calls.CreateFileW(Cp437ToWide(path).c_str(), GENERIC_READ, kShareAll,
                                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                                nullptr));
  if (!h.valid()) {
    error = WindowsWords(GetLastError());
    return false;
  }
  LARGE_INTEGER size{};
  if (GetFileType(h.get()) != FILE_TYPE_DISK || !win32_system_calls.GetFileSizeEx(h.get(), &size)) {
    error = "not a regular file";
    return false;
  }
  if (size.QuadPart > kMaxConf) {
    error = "too large for a DOSBox configuration";
    return false;
  }
  text.assign(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  if (!text.empty() && !win32_system_calls.ReadFile(
                           h.get(), text.data(), static_cast<DWORD>(text.size()), &got, nullptr)) {
    error = WindowsWords(GetLastError());
    return false;
  }
  text.resize(got);
  return true;
}

}  // namespace

DriveMap WindowsDriveLetters() {
  DriveMap map;
  map.system_letters = true;
  map.drive_variables = false;
  return map;
}

Win32DosConfig Win32DosConfig::FromProcess(const PlatformOptions& options) {
  Win32DosConfig c;
  DriveSources sources;
  sources.options = options.drives;
  sources.dosbox_confs = options.dosbox_confs;
  sources.no_dosbox = options.no_dosbox;
  // Many Windows users have DOSBox for games: its configuration is read only when named.
  sources.drive_variables = false;
  sources.paths.windows = true;
  const wchar_t* kConf = L"DUSKMIRE_DOSBOX_CONF";
  const DWORD n = GetEnvironmentVariableW(kConf, nullptr, 0);
  if (n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
    std::wstring value(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(kConf, value.data(), n);
    value.resize(got < n ? got : 0);
    sources.dosbox_conf_variable_set = true;
    sources.dosbox_conf_variable = Narrow(value);
  }
  sources.read_file = ReadConfigFile;
  sources.is_directory = [](const std::string& path) {
    const DWORD a = GetFileAttributesW(Cp437ToWide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
  };
  c.drives = MakeDriveMap(sources);
  c.drives.system_letters =
      c.drives.mapped.empty() && c.drives.unusable.empty() && c.drives.configs.empty();
  return c;
}

Win32DosFiles::Win32DosFiles(Win32DosConfig config) : config_(std::move(config)) {}

Win32DosFiles::~Win32DosFiles() {
  open_.ForEach([](OpenFile& f) {
    if (f.replace()) RemoveTemp(f);
  });
}

Win32DosFiles::OpenFile& Win32DosFiles::Get(DosHandle h, DosOp op) {
  if (OpenFile* f = open_.Find(h)) return *f;
  throw Error(kInvalidHandle, op, ERROR_INVALID_HANDLE);
}

DosHandle Win32DosFiles::Keep(OpenFile f) {
  f.serial = next_serial_++;
  return open_.Keep(std::move(f));
}

Win32DosFiles::OpenFile Win32DosFiles::Take(DosHandle h) {
  Get(h, DosOp::kClose);  // stops on a handle that names no file
  return std::move(*open_.Take(h));
}

void Win32DosFiles::RemoveTemp(OpenFile& f) noexcept {
  f.handle.Reset();
  if (f.replace()) win32_system_calls.DeleteFileW(f.temp_path.c_str());
  f.temp_path.clear();
}

void Win32DosFiles::Fail(DosHandle h, std::uint16_t code, DosOp op, std::uint32_t err) {
  const OpenFile& open = Get(h, op);
  DosError e = Described(Error(code, op, err), open.dos_path, open.wide_path);
  if (open.replace()) {
    OpenFile f = Take(h);
    RemoveTemp(f);
  }
  throw e;
}

std::wstring Win32DosFiles::CurrentWindowsDirectory() const {
  if (!config_.current_dir.empty()) return FullPath(config_.current_dir);
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring dir(n, L'\0');
  const DWORD got = n > 0 ? GetCurrentDirectoryW(n, dir.data()) : 0;
  dir.resize(got < n ? got : 0);
  return FullPath(dir);
}

char Win32DosFiles::DriveHolding(const std::wstring& path, std::vector<std::wstring>* below) const {
  const std::wstring full = FullPath(path);
  char best = 0;
  std::size_t best_size = 0;
  for (const auto& [letter, drive] : config_.drives.mapped) {
    const std::wstring root = FullPath(Cp437ToWide(drive.dir));
    std::optional<std::vector<std::wstring>> names = NamesBelow(root, full);
    if (names && (best == 0 || root.size() > best_size)) {
      best = letter;
      best_size = root.size();
      if (below != nullptr) *below = std::move(*names);
    }
  }
  return best;
}

std::optional<std::wstring> Win32DosFiles::WidePath(std::string_view path) const {
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 32) return std::nullopt;
  }
  std::wstring wide = Cp437ToWide(path);
  const bool rooted = !wide.empty() && IsSeparator(wide[0]);
  const bool on_drive = wide.size() >= 2 && wide[1] == L':';
  auto as_windows_has_it = [&]() -> std::wstring {
    if (config_.current_dir.empty() || rooted || on_drive) return wide;
    std::wstring joined = config_.current_dir;
    if (!IsSeparator(joined.back())) joined += L'\\';
    return joined + wide;
  };
  if (config_.drives.system_letters) return as_windows_has_it();

  // DOSBox's drives: where the path starts, and the names from the drive's root to there.
  char letter = 0;
  std::vector<std::wstring> names;
  std::wstring_view rest = wide;
  if (on_drive) {
    letter = UpperAscii(path[0]);
    if (config_.drives.Dir(letter) == nullptr) return std::nullopt;
    rest.remove_prefix(2);
    if (rest.empty() || !IsSeparator(rest[0])) {
      std::vector<std::wstring> current;
      if (DriveHolding(CurrentWindowsDirectory(), &current) == letter) names = std::move(current);
    }
  } else {
    letter = DriveHolding(CurrentWindowsDirectory(), &names);
    if (letter == 0) return as_windows_has_it();
    if (rooted) names.clear();
  }
  // "." and ".." by the text; ".." at the root stays there.
  bool ends_in_separator = !rest.empty() && IsSeparator(rest.back());
  while (!rest.empty()) {
    std::size_t n = 0;
    while (n < rest.size() && !IsSeparator(rest[n])) ++n;
    const std::wstring_view part = rest.substr(0, n);
    rest.remove_prefix(n < rest.size() ? n + 1 : n);
    if (part.empty() || part == L".") continue;
    if (part == L"..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.emplace_back(part);
  }
  std::wstring out = Cp437ToWide(*config_.drives.Dir(letter));
  for (const std::wstring& name : names) {
    if (out.empty() || !IsSeparator(out.back())) out += L'\\';
    out += name;
  }
  if (ends_in_separator && !IsSeparator(out.back())) out += L'\\';
  return out;
}

std::string Win32DosFiles::NativePathOf(std::string_view path) {
  // The current directory for an empty path, as DOS takes a directory of "" to be.
  const std::optional<std::wstring> wide = WidePath(path.empty() ? std::string_view(".") : path);
  if (!wide) return {};
  std::wstring full(wide->size() + MAX_PATH, L'\0');
  const DWORD n =
      GetFullPathNameW(wide->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  full.resize(n > 0 && n < full.size() ? n : 0);
  const std::wstring& shown = full.empty() ? *wide : full;
  return Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(shown.data()), shown.size()));
}

DosError Win32DosFiles::Resolve(std::string_view path, DosOp op, std::wstring& wide) const {
  std::optional<std::wstring> w = WidePath(path);
  if (w) {
    wide = std::move(*w);
    return DosError{};
  }
  DosError e = Error(dos_code::kPathNotFound, op, 0);
  e.dos_path = std::string(path);
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 32) {
      e.detail = ERROR_INVALID_NAME;
      e.reason = "the path holds a control character";
    }
  }
  return e;
}

std::string Win32DosFiles::MappedDosPath(const std::wstring& path) const {
  std::vector<std::wstring> names;
  const char letter = DriveHolding(path, &names);
  if (letter == 0) return {};
  std::wstring dos(1, static_cast<wchar_t>(letter));
  dos += L":\\";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) dos += L'\\';
    dos += names[i];
  }
  for (wchar_t& c : dos) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  std::string out;
  if (!WideToCp437(dos, out)) return {};
  return out;
}

std::string Win32DosFiles::CurrentDirectory() {
  const std::wstring dir = CurrentWindowsDirectory();
  if (!config_.drives.system_letters) return MappedDosPath(dir);
  std::wstring dos = dir;
  for (wchar_t& c : dos) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    if (c == L'/') c = L'\\';
  }
  std::string out;
  if (!WideToCp437(dos, out)) return {};
  return out;
}

std::string Win32DosFiles::ExecutablePath() {
  std::wstring exe = config_.executable.value_or(L"");
  if (!config_.executable) {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
      DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
      if (n == 0) return {};
      if (n < buf.size()) {
        buf.resize(n);
        break;
      }
      buf.resize(buf.size() * 2);
    }
    exe = buf;
  }
  // A DOS program cannot use the long-path prefix; the path behind it is the same file.
  if (exe.empty()) return {};
  if (exe.rfind(L"\\\\?\\", 0) == 0 && exe.size() > 6 && exe[5] == L':') exe.erase(0, 4);
  // Under DOSBox's drives the program is where a mounted directory holds it, or nowhere.
  if (!config_.drives.system_letters) return MappedDosPath(exe);
  DWORD n = GetShortPathNameW(exe.c_str(), nullptr, 0);
  if (n > 0) {
    std::wstring short_path(n, L'\0');
    DWORD got = GetShortPathNameW(exe.c_str(), short_path.data(), n);
    if (got > 0 && got < n) {
      short_path.resize(got);
      exe = short_path;
    }
  }
  // DOS separates with the backslash alone, and ProgramDir cuts at the last one.
  for (wchar_t& c : exe) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    if (c == L'/') c = L'\\';
  }
  // A name that code page 437 cannot spell is no DOS path.
  std::string dos;
  if (!WideToCp437(exe, dos)) return {};
  return dos;
}

// DOS open (function 3Dh) of an existing file, by its Windows path.
DosError Win32DosFiles::OpenExisting(std::string_view path, const std::wstring& wide,
                                     DosAccess access, UniqueHandle& out) {
  constexpr DosOp op = DosOp::kOpen;
  auto described = [&](DosError e) { return Described(std::move(e), path, wide); };
  const DWORD rights = access == DosAccess::kRead    ? GENERIC_READ
                       : access == DosAccess::kWrite ? GENERIC_WRITE
                                                     : GENERIC_READ | GENERIC_WRITE;
  UniqueHandle h(win32_system_calls.CreateFileW(wide.c_str(), rights, kShareAll, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return described(WinError(GetLastError(), op));
  if (GetFileType(h.get()) != FILE_TYPE_DISK) {
    return described(Error(dos_code::kAccessDenied, op, ERROR_ACCESS_DENIED));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!win32_system_calls.GetFileInformationByHandle(h.get(), &info)) {
    return described(WinError(GetLastError(), op));
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return described(Error(dos_code::kAccessDenied, op, ERROR_ACCESS_DENIED));
  }
  if (access != DosAccess::kRead && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return described(Error(dos_code::kAccessDenied, op, ERROR_ACCESS_DENIED));
  }
  out = std::move(h);
  return DosError{};
}

DosError Win32DosFiles::TryOpen(std::string_view path, DosAccess access, DosHandle& out) {
  std::wstring wide_path;
  if (DosError e = Resolve(path, DosOp::kOpen, wide_path); e.code != 0) return e;
  UniqueHandle h;
  if (DosError e = OpenExisting(path, wide_path, access, h); e.code != 0) return e;
  OpenFile f;
  f.dos_path = std::string(path);
  f.wide_path = wide_path;
  f.handle = std::move(h);
  f.access = access;
  f.readable = access != DosAccess::kWrite;
  f.writable = access != DosAccess::kRead;
  f.append = access == DosAccess::kAppend;
  out = Keep(std::move(f));
  return DosError{};
}

// DOS create (function 3Ch): a new file, or an existing one emptied, open for reading and
// writing. An existing file is opened without cutting it and checked for the read-only
// attribute first, so a read-only file is never cut, whoever runs the program.
DosHandle Win32DosFiles::Create(std::string_view path) {
  constexpr DosOp op = DosOp::kCreate;
  std::wstring wide_path;
  if (DosError e = Resolve(path, op, wide_path); e.code != 0) throw e;
  const std::wstring* wide = &wide_path;
  auto described = [&](DosError e) { return Described(std::move(e), path, wide_path); };
  UniqueHandle h(win32_system_calls.CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE,
                                                kShareAll, nullptr, OPEN_ALWAYS,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) throw described(WinError(GetLastError(), op));
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  // A device (NUL, CON) is refused, never written.
  if (GetFileType(h.get()) != FILE_TYPE_DISK) {
    throw described(Error(dos_code::kAccessDenied, op, ERROR_ACCESS_DENIED));
  }
  if (existed) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!win32_system_calls.GetFileInformationByHandle(h.get(), &info)) {
      throw described(WinError(GetLastError(), op));
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      throw described(Error(dos_code::kAccessDenied, op, ERROR_ACCESS_DENIED));
    }
    FILE_END_OF_FILE_INFO eof{};
    if (!win32_system_calls.SetFileInformationByHandle(h.get(), FileEndOfFileInfo, &eof,
                                                       sizeof eof)) {
      throw described(WinError(GetLastError(), op));
    }
  }
  OpenFile f;
  f.dos_path = std::string(path);
  f.wide_path = wide_path;
  f.handle = std::move(h);
  f.readable = true;
  f.writable = true;
  return Keep(std::move(f));
}

std::uint64_t Win32DosFiles::Size(DosHandle h) {
  constexpr DosOp op = DosOp::kSize;
  OpenFile& f = Get(h, op);
  LARGE_INTEGER size{};
  if (!win32_system_calls.GetFileSizeEx(f.handle.get(), &size)) {
    const std::uint32_t err = GetLastError();
    Fail(h, DosCodeForWinError(err, op), op, err);
  }
  return static_cast<std::uint64_t>(size.QuadPart);
}

// DOS seek (function 42h) only moves the handle's position; it fails on no position.
void Win32DosFiles::Seek(DosHandle h, std::uint64_t offset) {
  Get(h, DosOp::kSeek).pos = offset;
}

std::size_t Win32DosFiles::ReadSome(DosHandle h, std::span<std::uint8_t> buf) {
  constexpr DosOp op = DosOp::kRead;
  OpenFile& f = Get(h, op);
  if (!f.readable) Fail(h, dos_code::kAccessDenied, op, ERROR_ACCESS_DENIED);
  const std::size_t want = std::min(buf.size(), kChunk);
  OVERLAPPED at = At(f.pos);
  DWORD got = 0;
  if (win32_system_calls.ReadFile(f.handle.get(), buf.data(), static_cast<DWORD>(want), &got,
                                  &at) != 0) {
    f.pos += got;
    return got;
  }
  const std::uint32_t err = GetLastError();
  // A positioned read at or past the end reports the end as an error.
  if (err == ERROR_HANDLE_EOF) return 0;
  Fail(h, DosCodeForWinError(err, op), op, err);
}

void Win32DosFiles::ReadExact(DosHandle h, std::span<std::uint8_t> buf) {
  std::size_t done = 0;
  while (done < buf.size()) {
    std::size_t n = ReadSome(h, buf.subspan(done));
    if (n == 0) Fail(h, dos_code::kDiskRead, DosOp::kRead, 0);
    done += n;
  }
}

// DOS write (function 40h) reports the bytes written; the program takes fewer than asked as
// a full disk. Here a write cut short is continued, and only a write that makes no progress
// or fails is the error.
void Win32DosFiles::Write(DosHandle h, std::span<const std::uint8_t> buf) {
  constexpr DosOp op = DosOp::kWrite;
  OpenFile& f = Get(h, op);
  if (!f.writable) Fail(h, dos_code::kAccessDenied, op, ERROR_ACCESS_DENIED);
  std::size_t done = 0;
  while (done < buf.size()) {
    const std::size_t want = std::min(buf.size() - done, kChunk);
    OVERLAPPED at = f.append ? At(kWriteToEnd) : At(f.pos);
    DWORD put = 0;
    if (!win32_system_calls.WriteFile(f.handle.get(), buf.data() + done, static_cast<DWORD>(want),
                                      &put, &at)) {
      const std::uint32_t err = GetLastError();
      Fail(h, DosCodeForWinError(err, op), op, err);
    }
    if (put == 0) Fail(h, dos_code::kDiskWrite, op, 0);
    done += put;
    f.pos += put;
  }
}

void Win32DosFiles::Truncate(DosHandle h) {
  constexpr DosOp op = DosOp::kTruncate;
  OpenFile& f = Get(h, op);
  if (!f.writable) Fail(h, dos_code::kAccessDenied, op, ERROR_ACCESS_DENIED);
  FILE_END_OF_FILE_INFO eof{};
  eof.EndOfFile.QuadPart = static_cast<LONGLONG>(f.pos);
  if (!win32_system_calls.SetFileInformationByHandle(f.handle.get(), FileEndOfFileInfo, &eof,
                                                     sizeof eof)) {
    const std::uint32_t err = GetLastError();
    Fail(h, DosCodeForWinError(err, op), op, err);
  }
}

void Win32DosFiles::Flush(DosHandle h) {
  constexpr DosOp op = DosOp::kFlush;
  OpenFile& f = Get(h, op);
  if (!win32_system_calls.FlushFileBuffers(f.handle.get())) {
    Fail(h, dos_code::kDiskWrite, op, GetLastError());
  }
}

void Win32DosFiles::Close(DosHandle h) {
  OpenFile f = Take(h);
  if (f.replace()) {
    RemoveTemp(f);
    return;
  }
  // The lock goes with its lock file's handle; its close changes nothing in the file.
  f.lock_file.Reset();
  // A handle whose file a wait for the lock let go has nothing more to close.
  if (!f.handle.valid()) return;
  // The handle is gone whatever CloseHandle says; its error is still the caller's to hear.
  if (!win32_system_calls.CloseHandle(f.handle.Release())) {
    throw Described(WinError(GetLastError(), DosOp::kClose), f.dos_path, f.wide_path);
  }
}

Win32DosFiles::OpenFile* Win32DosFiles::FindSerial(std::uint64_t serial) {
  OpenFile* found = nullptr;
  open_.ForEach([&](OpenFile& other) {
    if (other.serial == serial) found = &other;
  });
  return found;
}

namespace {

// Tries once to take the exclusive lock of the one byte at `offset` of `h`: 0 when held,
// else the Windows error.
std::uint32_t LockByte(HANDLE h, std::uint64_t offset) {
  OVERLAPPED at = At(offset);
  if (win32_system_calls.LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                                    &at)) {
    return 0;
  }
  return GetLastError();
}

// The path of the file `h` is open on, as Windows resolves it (a link's target); empty when
// Windows cannot say.
std::wstring FinalPath(HANDLE h) {
  DWORD n = GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED);
  if (n == 0) return {};
  std::wstring path(n, L'\0');
  DWORD got = GetFinalPathNameByHandleW(h, path.data(), n, FILE_NAME_NORMALIZED);
  path.resize(got > 0 && got < n ? got : 0);
  return path;
}

}  // namespace

bool Win32DosFiles::TakeLockFile(DosHandle h, OpenFile& f) {
  constexpr DosOp op = DosOp::kLock;
  if (!f.lock_file.valid()) {
    // Beside the file the handle leads to, so that a link and its target share one lock.
    std::wstring final_path = f.handle.valid() ? FinalPath(f.handle.get()) : std::wstring{};
    const std::wstring lock_path = LockFilePath(final_path.empty() ? f.wide_path : final_path);
    f.lock_file = UniqueHandle(
        win32_system_calls.CreateFileW(lock_path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // A lock file this user may not make or write is still good to lock: reading will do.
    if (!f.lock_file.valid()) {
      f.lock_file = UniqueHandle(win32_system_calls.CreateFileW(lock_path.c_str(), GENERIC_READ,
                                                                kShareAll, nullptr, OPEN_EXISTING,
                                                                FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    // None at all: the byte's lock alone.
    if (!f.lock_file.valid()) return true;
  }
  const std::uint32_t err = LockByte(f.lock_file.get(), 0);
  if (err == 0) return true;
  switch (ClassifyLockRefusal(err)) {
    case LockRefusal::kTaken:
      return false;
    case LockRefusal::kUnsupported:
      f.lock_file.Reset();
      return true;
    case LockRefusal::kFailed:
      break;
  }
  Fail(h, DosCodeForWinError(err, op), op, err);
}

bool Win32DosFiles::TryLock(DosHandle h) {
  constexpr DosOp op = DosOp::kLock;
  OpenFile& f = Get(h, op);
  if (f.locked) return true;
  if (f.replace()) {
    const OpenFile* list = FindSerial(f.replaces);
    return list != nullptr && list->locked;
  }
  auto let_go = [&] {
    // Nothing of the file stays open while others hold the lock: a removal may replace it.
    f.handle.Reset();
    f.pos = 0;
    return false;
  };
  if (!TakeLockFile(h, f)) return let_go();
  if (!f.handle.valid()) {
    // Under the lock the name is opened again: it may hold a new file by now.
    UniqueHandle again;
    if (DosError e = OpenExisting(f.dos_path, f.wide_path, f.access, again); e.code != 0) {
      f.lock_file.Reset();
      throw e;
    }
    f.handle = std::move(again);
  }
  const std::uint32_t err = LockByte(f.handle.get(), kLockOffset);
  if (err != 0) {
    switch (ClassifyLockRefusal(err)) {
      case LockRefusal::kTaken:
        // A tool that follows the rule of earlier releases holds it: wait for it as for any.
        f.lock_file.Reset();
        return let_go();
      case LockRefusal::kUnsupported:
        break;
      case LockRefusal::kFailed:
        f.lock_file.Reset();
        Fail(h, DosCodeForWinError(err, op), op, err);
    }
  }
  f.locked = true;
  return true;
}

namespace {

// Whether the Windows path `wide` leads to the file open as `open`: the volume and file
// index of both compared. A name that is gone is a no; a failure to look is thrown.
bool NamesFile(const std::wstring& wide, HANDLE open) {
  UniqueHandle named(win32_system_calls.CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                                    nullptr));
  if (!named.valid()) {
    const std::uint32_t err = GetLastError();
    // The name is gone: nothing of this file's any more.
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return false;
    throw WinError(err, DosOp::kOpen);
  }
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  if (!win32_system_calls.GetFileInformationByHandle(named.get(), &a) ||
      !win32_system_calls.GetFileInformationByHandle(open, &b)) {
    throw WinError(GetLastError(), DosOp::kOpen);
  }
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

bool Win32DosFiles::StillNames(DosHandle h, std::string_view path) {
  constexpr DosOp op = DosOp::kOpen;
  OpenFile& f = Get(h, op);
  // A replace let the file go: the name holds the new one.
  if (!f.handle.valid()) return false;
  std::optional<std::wstring> wide = WidePath(path);
  if (!wide) return false;
  return NamesFile(*wide, f.handle.get());
}

namespace {

// The rights a replace's new file is made with, the most first: to be written and renamed,
// and to be given the old file's permissions and owner. They come with the create: once the
// file is marked for deletion, which is done at once, Windows opens it no more, so no second
// handle with them can be had. Where the directory does not grant them, fewer.
constexpr DWORD kReplaceAccess = GENERIC_READ | GENERIC_WRITE | DELETE;
constexpr DWORD kSecurityRights[] = {WRITE_DAC | WRITE_OWNER, WRITE_DAC, 0};

// Gives the new file `to`, open with `rights` among kSecurityRights, the old file `from`'s
// permissions (its DACL, inherited entries coming from the directory as for any file there)
// and, where this user may set them, its owner and group: a file made new would take the
// directory's defaults. Where it is not permitted the new file keeps those defaults; the
// replace goes on.
void CopySecurity(HANDLE from, HANDLE to, DWORD rights) {
  PSID owner = nullptr;
  PSID group = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (win32_system_calls.GetSecurityInfo(
          from, SE_FILE_OBJECT,
          OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
          &owner, &group, &dacl, nullptr, &sd) != ERROR_SUCCESS) {
    return;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(sd, &control, &revision);
  if ((rights & WRITE_DAC) != 0 && dacl != nullptr) {
    const SECURITY_INFORMATION inherit = (control & SE_DACL_PROTECTED) != 0
                                             ? PROTECTED_DACL_SECURITY_INFORMATION
                                             : UNPROTECTED_DACL_SECURITY_INFORMATION;
    SetSecurityInfo(to, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | inherit, nullptr, nullptr, dacl,
                    nullptr);
  }
  if ((rights & WRITE_OWNER) != 0) {
    SetSecurityInfo(to, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION,
                    owner, group, nullptr, nullptr);
  }
  LocalFree(sd);
}

// Sets or clears the delete disposition of `h` (opened with DELETE): 0 when done, else the
// Windows error.
std::uint32_t MarkForDeletion(HANDLE h, bool marked) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = marked ? TRUE : FALSE;
  if (win32_system_calls.SetFileInformationByHandle(h, FileDispositionInfo, &disposition,
                                                    sizeof disposition)) {
    return 0;
  }
  return GetLastError();
}

}  // namespace

// The replace that DOS programs do by hand (write a temporary file, delete the old file,
// rename) leaves no list at all if the machine stops between the delete and the rename. Here
// the temporary file takes the target's place in one move, after it is on the disk.
DosHandle Win32DosFiles::BeginReplace(DosHandle current, std::string_view target,
                                      std::string_view temp_name) try {
  // The attributes come from the file that was read, not from whatever the name holds now.
  BY_HANDLE_FILE_INFORMATION info{};
  std::wstring final_path;
  {
    OpenFile& o = Get(current, DosOp::kOpen);
    if (!win32_system_calls.GetFileInformationByHandle(o.handle.get(), &info)) {
      throw WinError(GetLastError(), DosOp::kOpen);
    }
    // Where a link leads: the file that is replaced, beside it, while the link stays.
    final_path = FinalPath(o.handle.get());
  }
  const DWORD attrs = info.dwFileAttributes;
  if ((attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw Error(dos_code::kAccessDenied, DosOp::kOpen, ERROR_ACCESS_DENIED);
  }
  if ((attrs & FILE_ATTRIBUTE_READONLY) != 0) {
    throw Error(dos_code::kAccessDenied, DosOp::kReplace, ERROR_ACCESS_DENIED);
  }
  std::wstring target_path;
  if (DosError e = Resolve(target, DosOp::kOpen, target_path); e.code != 0) throw e;
  std::optional<std::wstring> wide = target_path;
  if (temp_name.empty() || temp_name.find_first_of("\\/:") != std::string_view::npos ||
      !WidePath(temp_name)) {
    throw Error(dos_code::kPathNotFound, DosOp::kCreate, ERROR_INVALID_NAME);
  }
  if (!final_path.empty()) *wide = final_path;

  OpenFile f;
  f.target_path = *wide;
  const std::wstring temp_path = DirectoryOf(*wide) + Cp437ToWide(temp_name);

  // A stale temporary file goes first. A link is removed, never followed; a read-only file
  // is refused as DOS would refuse to empty it.
  const DWORD stale = GetFileAttributesW(temp_path.c_str());
  if (stale != INVALID_FILE_ATTRIBUTES) {
    if ((stale & FILE_ATTRIBUTE_READONLY) != 0 && (stale & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      throw Error(dos_code::kAccessDenied, DosOp::kCreate, ERROR_ACCESS_DENIED);
    }
    if (!win32_system_calls.DeleteFileW(temp_path.c_str())) {
      const std::uint32_t err = GetLastError();
      if (err != ERROR_FILE_NOT_FOUND) throw WinError(err, DosOp::kCreate);
    }
  }

  HANDLE raw = INVALID_HANDLE_VALUE;
  DWORD rights = 0;
  for (DWORD r : kSecurityRights) {
    rights = r;
    raw = win32_system_calls.CreateFileW(
        temp_path.c_str(), kReplaceAccess | rights, kShareAll, nullptr, CREATE_NEW,
        (attrs & kKeptAttributes) | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) break;
  }
  if (raw == INVALID_HANDLE_VALUE) throw WinError(GetLastError(), DosOp::kCreate);
  // Windows removes a file marked so when its last handle closes, also when the process is
  // killed or the console closed: a copy cut off leaves nothing behind. The mark comes next
  // to the create, before anything else is done with the file: a kill in between would
  // leave it. Where a file system cannot mark it, the program's own ways out remove it.
  MarkForDeletion(raw, true);
  f.handle = UniqueHandle(raw);
  f.temp_path = temp_path;
  f.dos_path = std::string(target);
  f.wide_path = temp_path;
  f.replaces = Get(current, DosOp::kOpen).serial;
  f.readable = true;
  f.writable = true;
  CopySecurity(Get(current, DosOp::kOpen).handle.get(), f.handle.get(), rights);
  return Keep(std::move(f));
} catch (DosError& e) {
  throw Described(std::move(e), target, L"");
}

namespace {

// Renames the open file `h` over `target` the POSIX way (Windows 10 1709 and later, on NTFS):
// the name changes even while other handles, with FILE_SHARE_DELETE, hold the old file open,
// and they go on with the old file. 0 when done, else the Windows error.
std::uint32_t RenameOverOpenTarget(HANDLE h, const std::wstring& target) {
  constexpr FILE_INFO_BY_HANDLE_CLASS kFileRenameInfoEx =
      static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  constexpr DWORD kReplaceIfExists = 0x1;
  constexpr DWORD kPosixSemantics = 0x2;
  DWORD n = GetFullPathNameW(target.c_str(), 0, nullptr, nullptr);
  if (n == 0) return GetLastError();
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(target.c_str(), n, full.data(), nullptr);
  full.resize(n);
  std::vector<std::uint8_t> buf(sizeof(FILE_RENAME_INFO) + full.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
  // The Ex form's first member is a DWORD of flags where the plain form has its BOOL.
  const DWORD flags = kReplaceIfExists | kPosixSemantics;
  std::memcpy(buf.data(), &flags, sizeof flags);
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(full.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, full.data(), info->FileNameLength);
  if (win32_system_calls.SetFileInformationByHandle(h, kFileRenameInfoEx, info,
                                                    static_cast<DWORD>(buf.size()))) {
    return 0;
  }
  return GetLastError();
}

// The replace where the target cannot be renamed over while it is open: the target is
// renamed aside, which an open file allows when all its openers share deleting, the new file
// takes its name, and the old one is deleted, to live on until its last handle closes. 0
// when done, else the Windows error, with the target back in its place. For the moment
// between the two renames the name is missing; a machine that stops then leaves the old list
// as <name>.OL$ and the new one as the temporary file.
std::uint32_t RenameAside(const std::wstring& temp, const std::wstring& target) {
  const std::wstring aside = AsidePath(target);
  // One left by such a stop holds an old list, and the list is in its place again.
  if (!win32_system_calls.DeleteFileW(aside.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    return GetLastError();
  }
  if (!win32_system_calls.MoveFileExW(target.c_str(), aside.c_str(), 0)) return GetLastError();
  if (!win32_system_calls.MoveFileExW(temp.c_str(), target.c_str(), 0)) {
    const std::uint32_t err = GetLastError();
    win32_system_calls.MoveFileExW(aside.c_str(), target.c_str(), 0);
    return err;
  }
  // Deleted while open: gone with the last handle, also this program's if it is killed.
  win32_system_calls.DeleteFileW(aside.c_str());
  return 0;
}

}  // namespace

bool Win32DosFiles::PauseBetweenTries(unsigned ms) {
  if (config_.pause) return config_.pause(ms);
  ::Sleep(ms);
  return true;
}

std::uint32_t Win32DosFiles::TryRename(OpenFile& f, bool& posix_rename_works) {
  if (posix_rename_works) {
    const std::uint32_t err = RenameOverOpenTarget(f.handle.get(), f.target_path);
    if (err == 0) return 0;
    switch (ClassifyRenameRefusal(err)) {
      case RenameRefusal::kUnsupported:
        posix_rename_works = false;
        break;
      case RenameRefusal::kBusy:
        // A refusal of the POSIX rename may be the file system's: the other way is tried.
        break;
      case RenameRefusal::kFailed:
        return err;
    }
  }
  return RenameAside(f.temp_path, f.target_path);
}

bool Win32DosFiles::CommitReplace(DosHandle h) {
  OpenFile& f = Get(h, DosOp::kReplace);
  if (!f.replace()) throw Error(kInvalidHandle, DosOp::kReplace, ERROR_INVALID_HANDLE);
  auto fail = [&](DosError e) {
    OpenFile gone = Take(h);
    RemoveTemp(gone);
    throw Described(std::move(e), gone.dos_path, gone.wide_path);
  };
  if (!win32_system_calls.FlushFileBuffers(f.handle.get())) {
    fail(Error(dos_code::kDiskWrite, DosOp::kFlush, GetLastError()));
  }
  // Just before the rename: the name must still lead to the file that was read. A file
  // renamed over it since (by a program that takes no lock) is not replaced by a copy of
  // another.
  if (const OpenFile* read = FindSerial(f.replaces);
      read != nullptr && read->handle.valid() && !NamesFile(f.target_path, read->handle.get())) {
    OpenFile gone = Take(h);
    RemoveTemp(gone);
    return false;
  }
  // A file marked for deletion cannot take another's name, and the new list must stay.
  if (const std::uint32_t err = MarkForDeletion(f.handle.get(), false);
      err != 0 && err != ERROR_INVALID_PARAMETER && err != ERROR_NOT_SUPPORTED &&
      err != ERROR_INVALID_FUNCTION) {
    MarkForDeletion(f.handle.get(), true);
    fail(WinError(err, DosOp::kReplace));
  }
  bool posix_rename_works = true;
  const ULONGLONG give_up = GetTickCount64() + kReplaceTriesMs;
  std::uint32_t err = TryRename(f, posix_rename_works);
  while (err != 0 && ClassifyRenameRefusal(err) == RenameRefusal::kBusy &&
         GetTickCount64() < give_up && PauseBetweenTries(kReplacePauseMs)) {
    err = TryRename(f, posix_rename_works);
  }
  if (err != 0) fail(WinError(err, DosOp::kReplace));
  // It has the target's name now: an ordinary handle of the new list, which appends, since
  // LORD's nodes may append to it from this instant on. The lock is the lock file's, held by
  // the handle that was read.
  const OpenFile* read = FindSerial(f.replaces);
  f.locked = read != nullptr && read->locked;
  f.temp_path.clear();
  f.wide_path = f.target_path;
  f.append = true;
  // The new list opened again without the right to delete, which the temporary file needed:
  // a handle with it keeps every program that does not share deleting (LORD, a C runtime's
  // fopen) from opening the list.
  UniqueHandle plain(
      win32_system_calls.CreateFileW(f.target_path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!plain.valid()) {
    throw Described(WinError(GetLastError(), DosOp::kReplace), f.dos_path, f.wide_path);
  }
  f.handle = std::move(plain);
  return true;
}

void Win32DosFiles::AbortReplace(DosHandle h) noexcept {
  if (std::optional<OpenFile> f = open_.Take(h)) RemoveTemp(*f);
}

}  // namespace duskmire
