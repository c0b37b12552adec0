// The report list as assistive technology meets it: one item per row, each with its check box's
// three states. Qt's own item views tell only "checked" or not (QAccessibleTableCell::state sets
// `checked` for Qt::Checked and nothing for Qt::PartiallyChecked), so a grayed (partly ticked)
// group would read as an unticked one; here the row reports `checkStateMixed`, which the AT-SPI
// bridge passes on as "indeterminate", and its description is "частично", which reaches a screen
// reader through the accessibility bus also when the state changes (the bridge announces a change
// of "checked" alone, never one of "indeterminate").
#pragma once

class QListWidget;

// Gives the list the accessible interface of rows with three states (whenever it is asked for).
void UseTriStateRowsAccessible(QListWidget& list);

// Tells assistive technology that the check state of a row has changed.
void NotifyRowCheckChanged(QListWidget& list, int row);
