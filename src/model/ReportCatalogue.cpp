/*
 * Builds the report tree from a constant table and owns it. The table lists nodes in display order
 * with their depth, and BuildReportCatalogue turns the depths into parent links. The global vector
 * owns the groups and each node owns its children, while Parent is a plain pointer back. Building
 * appends to the vector without clearing it, so FreeReportCatalogue has to come before a second
 * build. Constructor and destructor keep a count of live nodes, by which a complete release can be
 * checked.
 */
#include "ReportCatalogue.h"

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "common/TextUtils.h"

std::vector<std::unique_ptr<TReportItem>> ReportCatalogue;

namespace {

// A plain int without locking, so nodes must not be created or destroyed on several threads at
// once.
int liveNodes = 0;

struct CatalogueRow {
  // 0 for a group and at most 3, as BuildReportCatalogue has four slots. A row may be at most one
  // level deeper than the row before it, or it would get a wrong parent or none.
  int depth;
  const char* caption;  // UTF-8 here; the node holds it in code page 1251
  // Read only for rows of depth 0; deeper nodes take the group of their parent, so a different
  // number there would have no effect.
  std::int32_t groupId;
  // Access texts refer to reports by this number, so renumbering a report changes what existing
  // texts open. Moving a row within its group does not.
  std::int32_t reportId;
};

// The catalogue in display order: each node followed by its subtree.
constexpr CatalogueRow kCatalogue[] = {
    {0, "Отчеты по ГСМ", 1, 0},
    {1, "Поступления топлива", 1, 2},
    {1, "Сменное поступление топлива", 1, 3},
    {1, "Откачка топлива", 1, 4},
    {1, "Сменная откачка топлива", 1, 5},
    {1, "Сменный отчет", 1, 6},
    {1, "Отчет по бонусам и скидкам", 1, 7},
    {1, "Отчет по возвратам", 1, 8},
    {1, "Отчет по номерным талонам", 1, 9},
    {1, "Отчет по картам", 1, 10},
    {1, "Сменный отчет по договорам", 1, 11},
    {1, "История продаж по ТРК", 1, 12},
    {1, "Отчеты по ведомости", 1, 0},
    {2, "Отчет по ведомостям за период (все организации)", 1, 13},
    {2, "Отчет по ведомостям за период (выбранные организации)", 1, 15},
    {2, "Отпуск по контрагенту за период", 1, 16},
    {2, "Отпуск по автомобилю за период", 1, 17},
    {2, "Отпуск по водителю за период", 1, 18},
    {1, "Отчет по мернику", 1, 21},
    {1, "Информация по перезагрузкам", 1, 22},
    {1, "Текущие остатки по убывающим лимитам", 1, 30},
    {1, "Детализация по убывающим лимитам", 1, 31},
    {1, "Отчеты, связанные с формированием ТТН", 1, 0},
    {2, "Товарно-транспортная накладная", 1, 0},
    {3, "ТТН полностью", 1, 25},
    {3, "товарный раздел", 1, 23},
    {3, "транспортный раздел", 1, 24},
    {2, "Товарная накладная (ТОРГ-12)", 1, 0},
    {3, "Товарная накладная: стандартная", 1, 27},
    {3, "Товарная накладная: нестандартная 1", 1, 28},
    {3, "Товарная накладная: нестандартная 2", 1, 29},
    {2, "Счет-фактура", 1, 26},
    {1, "Экспорт в 1С", 1, 0},
    {2, "С получением ZIP-архива", 1, 19},
    {2, "Без получения ZIP-архива", 1, 20},
    {0, "Отчеты по магазину", 2, 0},
    {1, "Отчеты по приходам / перемещениям", 2, 0},
    {2, "Приходная накладная", 2, 1},
    {2, "Приходы по поставщикам", 2, 2},
    {2, "Возвратная накладная (поставщику)", 2, 3},
    {2, "Внутреннее перемещение (расход)", 2, 13},
    {2, "Внутреннее перемещение (приход)", 2, 14},
    {1, "Отчеты по реализации", 2, 0},
    {2, "Сменный отчет по реализации", 2, 4},
    {2, "Реализация по картам", 2, 5},
    {2, "Реализация по категориям", 2, 7},
    {2, "Реализация по наименованиям", 2, 8},
    {2, "Реализация по поставщику", 2, 9},
    {2, "Реализация по покупателям", 2, 10},
    {2, "Товарный чек (последние 100 продаж)", 2, 11},
    {2, "Возврат от покупателей", 2, 12},
    {1, "Отчеты по инвентаризации", 2, 0},
    {2, "Сличительная ведомость", 2, 15},
    {2, "Списание товаров", 2, 16},
    {2, "Оприходование товаров", 2, 17},
    {2, "Инвентаризационная ведомость", 2, 26},
    {1, "Акт переоценки", 2, 18},
    {1, "Отчет о переоценке товаров", 2, 19},
    {1, "Финансовый отчет", 2, 20},
    {1, "Товарный отчет", 2, 23},
    {1, "Остатки товара", 2, 21},
    {1, "Движение товара", 2, 22},
    {1, "Счет на оплату (по чекам)", 2, 25},
    {1, "Счет на оплату (по покупателям)", 2, 29},
    {1, "Прайс-лист", 2, 27},
    {1, "Отчет о платежных услугах", 2, 28},
    {0, "Сводные отчеты", 3, 0},
    {1, "Отчет о состоянии АЗС", 3, 4},
    {1, "Приход топлива", 3, 1},
    {1, "Движение ГСМ", 3, 6},
    {1, "Откачка топлива", 3, 2},
    {1, "Финансовый отчет", 3, 3},
    {1, "Отчет о реализации ГСМ по ведомостям", 3, 5},
    {1, "Финансовый суточно-сменный отчет", 3, 7},
    {1, "Отчет по картам", 3, 8},
};

}  // namespace

// Records the parent but does not enter the node in the parent's Children; AddChild does both.
TReportItem::TReportItem(std::string caption, std::int32_t groupId, std::int32_t reportId, TReportItem* parent)
    : Caption(std::move(caption)), GroupId(groupId), ReportId(reportId), Parent(parent) {
  ++liveNodes;
}

TReportItem::~TReportItem() {
  // Children go one by one in list order, each taking its own subtree with it.
  for (auto& child : Children) child.reset();
  Children.clear();
  // Counted down last, so a node still counts while its subtree is being destroyed.
  --liveNodes;
}

int TReportItem::LiveCount() { return liveNodes; }

TReportItem* TReportItem::AddChild(std::string_view caption, std::int32_t reportId) {
  // The vector holds pointers, so when it grows the nodes stay where they are, and earlier results
  // of AddChild and the Parent links remain valid.
  Children.push_back(std::make_unique<TReportItem>(std::string(caption), GroupId, reportId, this));
  return Children.back().get();
}

TReportItem* TReportItem::GetChild(int index) const { return Children[CheckListIndex(index, Children.size())].get(); }

// Plain decimal numbers without padding, since access texts are matched character by character:
// group 2, report 13 gives "2.13". A heading would give "1.0", so callers test ReportId first.
std::string TReportItem::Identifier() const { return std::to_string(GroupId) + "." + std::to_string(ReportId); }

TReportItem* AddReportGroup(std::string_view caption, std::int32_t groupId, std::int32_t reportId) {
  // The null parent is what ends the walk up the ancestors in TReportAccessList::ClickCheck.
  ReportCatalogue.push_back(std::make_unique<TReportItem>(std::string(caption), groupId, reportId, nullptr));
  return ReportCatalogue.back().get();
}

void BuildReportCatalogue() {
  // The latest node of each depth: the parent of the next deeper row.
  TReportItem* latest[4] = {};
  for (const CatalogueRow& row : kCatalogue) {
    const std::string caption = Ansi(row.caption);
    // Reports 1.25, 1.23 and 1.24 have depth 3 and go under latest[2], the heading just before
    // them. The next row of depth 2 replaces latest[2], so 1.27 to 1.29 go under that one.
    TReportItem* node = row.depth == 0 ? AddReportGroup(caption, row.groupId, row.reportId)
                                       : latest[row.depth - 1]->AddChild(caption, row.reportId);
    // Deeper slots keep nodes of an earlier branch; they are overwritten before use as long as
    // depth grows by one level at a time.
    latest[row.depth] = node;
  }
}

void FreeReportCatalogue() {
  // From here on, node pointers kept elsewhere, such as those in the access editor's rows, are
  // dangling.
  for (auto& group : ReportCatalogue) group.reset();
  ReportCatalogue.clear();
}
