#pragma once

class QWidget;

// What the user has put into a panel that the panel has not reported yet: the typed text of its
// focused field (reported when the editing finishes) and a press or hold of a step button
// (reported at the release). Before the selection or the page changes it must go to the objects
// it was made for, or nowhere when they are gone, never to the objects shown next.

// Reports the focused field's typed, unreported input now, as leaving the field would.
void report_typed_input(QWidget *panel);

// Ends every step-button gesture of the panel and the typed input of its focused field: reported
// when `report`, dropped otherwise.
void end_pending_input(QWidget *panel, bool report);

// False while the panel is a page its stack does not show: a field of a page being left reports
// nothing (its focus leaving it, or a box hidden with typed digits, would reach the objects of the
// page shown instead). A panel outside a stack always reports.
bool page_reports_edits(const QWidget *panel);
