/*
 * Feeds streamed records into one Collection and renders the page from it, with the default
 * limits.
 */
#include "report/report.h"

#include "report/collection.h"
#include "report/page.h"

namespace zorvek::report {

struct ReportBuilder::State {
  Collection collection;
};

ReportBuilder::ReportBuilder() : state_(std::make_unique<State>()) {}
// Defaulted here, where State is complete, as unique_ptr needs.
ReportBuilder::~ReportBuilder() = default;

void ReportBuilder::add(const scan::Record& record) { state_->collection.add(record); }

std::string ReportBuilder::render(const PageInfo& info) const {
  return renderPage(state_->collection, info);
}

}  // namespace zorvek::report
