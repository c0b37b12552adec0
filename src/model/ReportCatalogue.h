// The fixed catalogue of the reports the server publishes: three report groups, headings inside
// them, and the reports as leaves. A report's identifier is "<GroupId>.<ReportId>" (such as
// 1.2); the report access text of a user lists such identifiers.
//
// The catalogue is built once at program start, before any window, is never changed while the
// program runs, and is freed at its end; nodes may be referred to for as long as it lives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TReportItem {
 public:
  TReportItem(std::string caption, std::int32_t groupId, std::int32_t reportId, TReportItem* parent);
  virtual ~TReportItem();
  TReportItem(const TReportItem&) = delete;
  TReportItem& operator=(const TReportItem&) = delete;

  // A new child with this node's group and this node as its parent, appended to Children.
  TReportItem* AddChild(std::string_view caption, std::int32_t reportId);
  int ChildCount() const { return static_cast<int>(Children.size()); }
  // The child at the index, in the order of adding. Raises AppError outside 0 .. ChildCount()-1.
  TReportItem* GetChild(int index) const;
  // "<GroupId>.<ReportId>".
  std::string Identifier() const;

  std::string Caption;    // code page 1251
  std::int32_t GroupId;   // 1, 2 or 3; a child has its parent's
  std::int32_t ReportId;  // the report's number in its group; 0 for a group or a heading
  std::vector<std::unique_ptr<TReportItem>> Children;
  TReportItem* Parent;  // not owned; null for a group

  // How many nodes exist at the moment (for checking that the catalogue frees every node).
  static int LiveCount();
};

// The three groups, in order; they own the whole tree.
extern std::vector<std::unique_ptr<TReportItem>> ReportCatalogue;

// A new group node appended to ReportCatalogue.
TReportItem* AddReportGroup(std::string_view caption, std::int32_t groupId, std::int32_t reportId);
// Creates the whole catalogue, node by node in display order.
void BuildReportCatalogue();
// Destroys the groups, in order, and with them every node.
void FreeReportCatalogue();

// The catalogue for the lifetime of a scope: built on entry, freed on exit.
class ReportCatalogueScope {
 public:
  ReportCatalogueScope() { BuildReportCatalogue(); }
  ~ReportCatalogueScope() { FreeReportCatalogue(); }
  ReportCatalogueScope(const ReportCatalogueScope&) = delete;
  ReportCatalogueScope& operator=(const ReportCatalogueScope&) = delete;
};
