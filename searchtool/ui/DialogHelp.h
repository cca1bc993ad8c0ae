#pragma once
// The Help buttons and F1 of the search tool's dialogs: the help file the main window knows, opened at the
// topic of the dialog's template (anchor "t<template id>", the top of the file when it has no such
// anchor). Nothing happens when the dialog does not lie over a main window with a help file.
//
//   connect(help, &QPushButton::clicked, this, [this] { searchtool::showTemplateHelp(this, 129); });
#include <QWidget>

namespace searchtool {

void showTemplateHelp(QWidget* from, int templateId);

} // namespace searchtool
