#!/usr/bin/python3
"""Drives the real program the way assistive technology does on Linux: over the accessibility
bus (AT-SPI). It finds the sign-in button by role and name, presses it, lets the demo platform
sign the user in, sees the window leave the sign-in screen for the main window, and opens the
organization switcher, which lists the demo platform's organizations.

    test_sign_in_atspi.py APP DEMO_PLATFORM BROWSER_SCRIPT

The app is aimed at the demo platform through a workspace context file, which names the
backend to talk to. The test reads the tree as soon as the app is on the bus, before start-up
has loaded the root view: that early reading must not cost the screens their roles and names."""
import sys

import pyatspi

from atspi_app import (aim_at_demo_backend, app_environment, demo_platform, find, install_test_browser, press,
                       running_app, sign_in, wait_for)

SWITCH_ORGANIZATION = "Switch organization"
# The demo platform's organizations (tools/demo-platform/demo_catalog.cpp).
DEMO_ORGANIZATIONS = ["Nordlicht Labs", "Küstenwerk GmbH"]


def main():
    app_executable, demo_executable, browser = sys.argv[1:4]
    with demo_platform(demo_executable) as values:
        aim_at_demo_backend(values)
        install_test_browser(browser)
        with running_app([app_executable], app_environment(browser)) as (app, application):
            sign_in(app, application)
            def organization_button():
                return next((node for name in DEMO_ORGANIZATIONS
                             if (node := find(application, pyatspi.ROLE_PUSH_BUTTON, name)) is not None), None)

            wait_for("the organization button", organization_button, tree=lambda: application)
            press(organization_button)
            wait_for("the organization switcher",
                     lambda: find(application, pyatspi.ROLE_DIALOG, SWITCH_ORGANIZATION), tree=lambda: application)
            for name in DEMO_ORGANIZATIONS:
                wait_for(f"'{name}' in the switcher", lambda: find(application, pyatspi.ROLE_PUSH_BUTTON, name),
                         tree=lambda: application)
            print("PASS: the main window lists the demo organizations in the switcher")

if __name__ == "__main__":
    main()
