#include "verify/evidence.h"

namespace zorvek::verify {

std::string_view evidenceName(Evidence evidence) {
  switch (evidence) {
    case Evidence::None:
      return "";
    case Evidence::Structure:
      return "structure";
    case Evidence::Contradicted:
      return "contradicted";
    case Evidence::Signature:
      return "signature";
  }
  return "";
}

}  // namespace zorvek::verify
