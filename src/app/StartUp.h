// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

class LaunchHandOver;
class MainWindow;

// What `pictoreel FILE|FOLDER...` does with its arguments, shared by the program and its tests.
namespace StartUp {

// The pictures and folders among the program's arguments (the first is the program itself), made absolute
// against the folder the program was started in, so another process can use them as they are.
QStringList pathsFromArguments(const QStringList& arguments);

// Paths handed over by later launches join the window's list, and the window comes to the front.
void takeHandedPaths(LaunchHandOver& handOver, MainWindow& window);

} // namespace StartUp
