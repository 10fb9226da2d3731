/*
 * Declares the function whose result High() returns from above it.
 */
#pragma once
int Low();
