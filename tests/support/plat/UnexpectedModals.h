// Modal runs that no test drives fail the test (UnexpectedModals.cpp).
#pragma once

namespace iw::test {

// Sets the platform layer's report of modal runs no test drives to a
// GoogleTest failure that names the run. Every test program on the platform
// layer does so before its tests start; a test that turns the report off
// puts it back with this.
void ReportUnexpectedModals();

}  // namespace iw::test
