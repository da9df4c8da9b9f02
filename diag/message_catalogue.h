// diag/message_catalogue.h
// The built-in table of run-time messages: number, severity, text template.
// Constant data, safe to read from any thread and from a signal handler.
#pragma once
