// The native part of the Python package `zorvek`: identify(), the catalogue
// and the scanner's records. The package's __init__.py turns paths into bytes
// and wraps the scan in a generator; everything else is here.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalogue/error_codes.h"
#include "records/record.h"
#include "scan_binding.h"
#include "zorvek/zorvek.h"

namespace py = pybind11;

namespace zorvek::python {

namespace {

// The exit codes of the zorvek command for one file that was not recognized
// or could not be examined.
constexpr int kNotRecognizedCode = exitCodeOf(ErrorCode::NotRecognized);
constexpr int kFileReadErrorCode = exitCodeOf(ErrorCode::FileReadError);
constexpr int kFileNotFoundCode = exitCodeOf(ErrorCode::FileNotFound);

/// A format of the catalogue, with copies of its texts.
struct PyFormat {
  std::string shortName;
  std::string description;
  int code = 0;
  std::string kind;
};

/// What identify() found, in the terms of a record of zorvek-scan; `code` is
/// the exit code of the zorvek command for this one file.
struct PyIdentification {
  std::string status;
  std::optional<std::string> format;
  int code = kNotRecognizedCode;
  std::optional<std::string> description;
  std::optional<std::string> kind;
  std::optional<std::string> basis;
  /// "File read error" or "File not found" for status "error".
  std::optional<std::string> error;

  // The answer, for the result line.
  scan::Status answer = scan::Status::NotRecognized;
  const Format* found = nullptr;
  bool missing = false;

  /// zorvek's result line after the path.
  std::string resultText() const { return scan::resultText(answer, found, missing); }
};

PyFormat toPython(const Format& format) {
  return {std::string(format.shortName), std::string(format.description), format.code,
          std::string(scan::kindName(format.kind))};
}

// `missing`: the command's answer for a path that names nothing, or no
// regular file, is "File not found"; for any other failure "File read error".
PyIdentification toPython(const Identification& found, bool missing) {
  PyIdentification out;
  switch (found.status) {
    case Identification::Status::Recognized:
      if (found.format != nullptr) {
        out.answer = scan::Status::Recognized;
        out.found = found.format;
        out.status = scan::statusName(out.answer);
        out.format = std::string(found.format->shortName);
        out.code = found.format->code;
        out.description = std::string(found.format->description);
        out.kind = std::string(scan::kindName(found.format->kind));
        out.basis = describe(found.basis);
        return out;
      }
      break;
    case Identification::Status::NotRecognized:
      out.status = scan::statusName(scan::Status::NotRecognized);
      out.code = kNotRecognizedCode;
      return out;
    case Identification::Status::ReadError:
      break;
  }
  out.answer = scan::Status::Error;
  out.missing = missing;
  out.status = scan::statusName(out.answer);
  out.code = missing ? kFileNotFoundCode : kFileReadErrorCode;
  out.error = std::string(errorText(missing ? ErrorCode::FileNotFound : ErrorCode::FileReadError));
  return out;
}

PyIdentification identifyBuffer(const py::buffer& data) {
  const py::buffer_info info = data.request();
  py::ssize_t stride = info.itemsize;
  for (py::ssize_t dim = info.ndim - 1; dim >= 0; --dim) {
    const auto i = static_cast<std::size_t>(dim);
    if (info.shape[i] > 1 && info.strides[i] != stride) {
      throw py::value_error("identify() needs a contiguous buffer of bytes");
    }
    stride *= info.shape[i];
  }
  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(info.ptr),
                                            static_cast<std::size_t>(info.size * info.itemsize));
  Identification found;
  {
    py::gil_scoped_release release;
    found = identify(bytes);
  }
  return toPython(found, false);
}

PyIdentification identifyFilePath(const std::string& path) {
  // As open(): a NUL would cut the name short.
  if (path.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
  Identification found;
  bool missing = false;
  {
    py::gil_scoped_release release;
    found = identifyPath(path);
    if (found.status == Identification::Status::ReadError) {
      // As the command: what is no regular file is not found either.
      struct stat info {};
      missing = ::stat(path.c_str(), &info) != 0 ? (errno == ENOENT || errno == ENOTDIR)
                                                 : !S_ISREG(info.st_mode);
    }
  }
  return toPython(found, missing);
}

std::vector<PyFormat> allFormats() {
  std::vector<PyFormat> out;
  for (const Format& format : formats()) out.push_back(toPython(format));
  return out;
}

}  // namespace

}  // namespace zorvek::python

PYBIND11_MODULE(_zorvek, m) {
  using zorvek::python::PyFormat;
  using zorvek::python::PyIdentification;
  m.doc() = "zorvek: which archive format a file is in";
  m.attr("__version__") = std::string(zorvek::version());

  py::class_<PyFormat>(m, "Format", "One format of the catalogue.")
      .def_readonly("short_name", &PyFormat::shortName, "The short name: 'ZIP', 'ARJ-X'.")
      .def_readonly("description", &PyFormat::description, "'ZIP archive', 'ARJ SFX executable'.")
      .def_readonly("code", &PyFormat::code, "The default exit code: 1-65 or 101-127.")
      .def_readonly("kind", &PyFormat::kind, "'archive' or 'self-extractor'.")
      .def("__repr__", [](const PyFormat& format) {
        return "<zorvek.Format " + format.shortName + " (" + std::to_string(format.code) +
               "): " + format.description + ">";
      });

  py::class_<PyIdentification>(m, "Identification", "What identify() found.")
      .def_readonly("status", &PyIdentification::status,
                    "'recognized', 'not_recognized' or 'error'.")
      .def_readonly("format", &PyIdentification::format, "The short name, or None.")
      .def_readonly("code", &PyIdentification::code,
                    "The zorvek command's exit code for this file: the format's default code, "
                    "255 when not recognized, 252 (read error) or 253 (not found).")
      .def_readonly("description", &PyIdentification::description,
                    "The format's description, or None.")
      .def_readonly("kind", &PyIdentification::kind, "'archive', 'self-extractor', or None.")
      .def_readonly("basis", &PyIdentification::basis,
                    "Which signature decided, and where: 'header: 50 4B 03 04 at offset "
                    "0'; None unless recognized.")
      .def_readonly("error", &PyIdentification::error,
                    "'File read error' or 'File not found' for status 'error', else None.")
      .def("__bool__", [](const PyIdentification& found) { return found.format.has_value(); })
      .def("__str__", &PyIdentification::resultText)
      .def("__repr__", [](const PyIdentification& found) {
        return "<zorvek.Identification " + found.status +
               (found.format ? " " + *found.format : std::string()) + ">";
      });

  m.def("identify", &zorvek::python::identifyBuffer, py::arg("data"),
        "Identifies a whole file held in memory (bytes, bytearray, memoryview).");
  m.def("_identify_path", &zorvek::python::identifyFilePath, py::arg("path"));
  m.def("formats", &zorvek::python::allFormats,
        "Every known format: the 65 archives, then the 27 self-extractors.");
  zorvek::python::bindScan(m);
}
