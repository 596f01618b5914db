// which-archive: prints the format of each file named on the command line,
// using the zorvek library. With --list it prints the catalogue instead.
//
//   $ which-archive hello.zip notes.txt
//   hello.zip: ZIP (ZIP archive, level 2)
//   notes.txt: not recognized
//
// Exits 0 when every file was read, 1 otherwise.

#include <zorvek/zorvek.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--list") {
    for (const zorvek::Format& format : zorvek::formats()) {
      std::printf("%3d %-5.*s %.*s\n", format.code, static_cast<int>(format.shortName.size()),
                  format.shortName.data(), static_cast<int>(format.description.size()),
                  format.description.data());
    }
    return 0;
  }

  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const zorvek::Identification found = zorvek::identifyPath(argv[i]);
    switch (found.status) {
      case zorvek::Identification::Status::Recognized:
        std::printf("%s: %.*s (%.*s, level %d)\n", argv[i],
                    static_cast<int>(found.format->shortName.size()),
                    found.format->shortName.data(),
                    static_cast<int>(found.format->description.size()),
                    found.format->description.data(), found.format->code);
        break;
      case zorvek::Identification::Status::NotRecognized:
        std::printf("%s: not recognized\n", argv[i]);
        break;
      case zorvek::Identification::Status::ReadError:
        std::printf("%s: cannot be read\n", argv[i]);
        status = 1;
        break;
    }
  }
  return status;
}
