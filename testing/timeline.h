/*
 * One ordered record of what the run does synchronously: its direct control
 * calls and its engine calls. Both happen on the run's thread while it waits,
 * so their order here is the order the run made them in.
 */
#ifndef TARNO_TESTING_TIMELINE_H
#define TARNO_TESTING_TIMELINE_H

#include <string>
#include <vector>

void TimelineAdd(const std::string &event);
void TimelineClear();
std::vector<std::string> Timeline();

#endif
