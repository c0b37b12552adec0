/*
 * Compares the global report catalogue, node by node, with a table of the depth, identifier and
 * caption each node must have. WalkCatalogue flattens the tree into a list of visits, parents
 * before children, on which the tests check order, parent links, group numbers and unique
 * identifiers. The fixture's scope object holds the catalogue for its tests, while the last test
 * builds and frees one itself to count the nodes. A change to the catalogue needs the same change
 * in the table and in the counts of 75 nodes and 64 reports.
 */
#include "model/ReportCatalogue.h"

#include <gtest/gtest.h>

#include <set>

#include "common/AppError.h"
#include "common/Cp1251.h"

namespace {

// The catalogue as the operator sees it: depth, identifier and caption of each node, in order.
const char* const kExpected[] = {
    "0 1.0 Отчеты по ГСМ",
    "1 1.2 Поступления топлива",
    "1 1.3 Сменное поступление топлива",
    "1 1.4 Откачка топлива",
    "1 1.5 Сменная откачка топлива",
    "1 1.6 Сменный отчет",
    "1 1.7 Отчет по бонусам и скидкам",
    "1 1.8 Отчет по возвратам",
    "1 1.9 Отчет по номерным талонам",
    "1 1.10 Отчет по картам",
    "1 1.11 Сменный отчет по договорам",
    "1 1.12 История продаж по ТРК",
    "1 1.0 Отчеты по ведомости",
    "2 1.13 Отчет по ведомостям за период (все организации)",
    "2 1.15 Отчет по ведомостям за период (выбранные организации)",
    "2 1.16 Отпуск по контрагенту за период",
    "2 1.17 Отпуск по автомобилю за период",
    "2 1.18 Отпуск по водителю за период",
    "1 1.21 Отчет по мернику",
    "1 1.22 Информация по перезагрузкам",
    "1 1.30 Текущие остатки по убывающим лимитам",
    "1 1.31 Детализация по убывающим лимитам",
    "1 1.0 Отчеты, связанные с формированием ТТН",
    "2 1.0 Товарно-транспортная накладная",
    "3 1.25 ТТН полностью",
    "3 1.23 товарный раздел",
    "3 1.24 транспортный раздел",
    "2 1.0 Товарная накладная (ТОРГ-12)",
    "3 1.27 Товарная накладная: стандартная",
    "3 1.28 Товарная накладная: нестандартная 1",
    "3 1.29 Товарная накладная: нестандартная 2",
    "2 1.26 Счет-фактура",
    "1 1.0 Экспорт в 1С",
    "2 1.19 С получением ZIP-архива",
    "2 1.20 Без получения ZIP-архива",
    "0 2.0 Отчеты по магазину",
    "1 2.0 Отчеты по приходам / перемещениям",
    "2 2.1 Приходная накладная",
    "2 2.2 Приходы по поставщикам",
    "2 2.3 Возвратная накладная (поставщику)",
    "2 2.13 Внутреннее перемещение (расход)",
    "2 2.14 Внутреннее перемещение (приход)",
    "1 2.0 Отчеты по реализации",
    "2 2.4 Сменный отчет по реализации",
    "2 2.5 Реализация по картам",
    "2 2.7 Реализация по категориям",
    "2 2.8 Реализация по наименованиям",
    "2 2.9 Реализация по поставщику",
    "2 2.10 Реализация по покупателям",
    "2 2.11 Товарный чек (последние 100 продаж)",
    "2 2.12 Возврат от покупателей",
    "1 2.0 Отчеты по инвентаризации",
    "2 2.15 Сличительная ведомость",
    "2 2.16 Списание товаров",
    "2 2.17 Оприходование товаров",
    "2 2.26 Инвентаризационная ведомость",
    "1 2.18 Акт переоценки",
    "1 2.19 Отчет о переоценке товаров",
    "1 2.20 Финансовый отчет",
    "1 2.23 Товарный отчет",
    "1 2.21 Остатки товара",
    "1 2.22 Движение товара",
    "1 2.25 Счет на оплату (по чекам)",
    "1 2.29 Счет на оплату (по покупателям)",
    "1 2.27 Прайс-лист",
    "1 2.28 Отчет о платежных услугах",
    "0 3.0 Сводные отчеты",
    "1 3.4 Отчет о состоянии АЗС",
    "1 3.1 Приход топлива",
    "1 3.6 Движение ГСМ",
    "1 3.2 Откачка топлива",
    "1 3.3 Финансовый отчет",
    "1 3.5 Отчет о реализации ГСМ по ведомостям",
    "1 3.7 Финансовый суточно-сменный отчет",
    "1 3.8 Отчет по картам",
};

// Borrows the node from the catalogue, so a visit must not be used after the catalogue is freed.
struct Visit {
  int depth;
  const TReportItem* node;
};

// Records the node before its children, which gives the order of the table. Going through
// ChildCount and GetChild also runs the indexed access on each valid position.
void Walk(const TReportItem* node, int depth, std::vector<Visit>& out) {
  out.push_back({depth, node});
  for (int i = 0; i < node->ChildCount(); ++i) Walk(node->GetChild(i), depth + 1, out);
}

std::vector<Visit> WalkCatalogue() {
  std::vector<Visit> visits;
  for (const auto& group : ReportCatalogue) Walk(group.get(), 0, visits);
  return visits;
}

class CatalogueTest : public ::testing::Test {
 protected:
  ReportCatalogueScope catalogue;
};

TEST_F(CatalogueTest, WalksExactlyTheNodesOfTheCatalogueInOrder) {
  const auto visits = WalkCatalogue();
  // The sizes must agree before the loop, as kExpected is read with the index of each visit.
  ASSERT_EQ(visits.size(), std::size(kExpected));
  // The most recent node at each depth. Four entries cover depths 0 to 3; a deeper catalogue needs
  // a larger array.
  const TReportItem* latest[4] = {};
  for (std::size_t i = 0; i < visits.size(); ++i) {
    const auto& [depth, node] = visits[i];
    const std::string line = std::to_string(depth) + " " + node->Identifier() + " " + cp1251::ToUtf8(node->Caption);
    EXPECT_EQ(line, kExpected[i]) << "row " << i;
    // The parent is the nearest row above with a depth one less.
    EXPECT_EQ(node->Parent, depth == 0 ? nullptr : latest[depth - 1]) << line;
    if (node->Parent != nullptr) {
      EXPECT_EQ(node->GroupId, node->Parent->GroupId) << line;
    }
    // A report number of 0 marks a heading, and a heading must have children while a report must
    // have none.
    EXPECT_EQ(node->ReportId == 0, node->ChildCount() > 0) << line;
    // Row 23 is stored at depth 2, so rows 24 to 26, all at depth 3, find it as their parent; row
    // 27 then replaces it.
    latest[depth] = node;
  }
}

TEST_F(CatalogueTest, ReportIdentifiersAreUnique) {
  std::set<std::string> identifiers;
  int reports = 0;
  for (const auto& [depth, node] : WalkCatalogue()) {
    // Headings are left out because several of them share an identifier such as "1.0", which the
    // set would merge.
    if (node->ReportId == 0) continue;
    ++reports;
    identifiers.insert(node->Identifier());
  }
  // Equal counts prove uniqueness: a repeated identifier would leave the set smaller than the
  // number of reports.
  EXPECT_EQ(reports, 64);
  EXPECT_EQ(identifiers.size(), 64u);
  for (const char* absent : {"1.1", "1.14", "2.6", "2.24"}) EXPECT_EQ(identifiers.count(absent), 0u) << absent;
}

TEST_F(CatalogueTest, GetChildOutsideTheListIsAnError) {
  const TReportItem* group = ReportCatalogue.front().get();
  EXPECT_THROW(group->GetChild(group->ChildCount()), AppError);
  EXPECT_THROW(group->GetChild(-1), AppError);
}

// Uses no fixture, since it builds and frees the catalogue itself. Counting from the value at the
// start keeps nodes that live elsewhere out of the result, and a return to that value shows that
// none of the 75 stayed alive.
TEST(Catalogue, FreeingDestroysEveryNodeOnce) {
  const int before = TReportItem::LiveCount();
  BuildReportCatalogue();
  EXPECT_EQ(TReportItem::LiveCount() - before, 75);
  EXPECT_EQ(ReportCatalogue.size(), 3u);
  FreeReportCatalogue();
  EXPECT_EQ(TReportItem::LiveCount(), before);
  EXPECT_TRUE(ReportCatalogue.empty());
}

}  // namespace
