#pragma once
// The desktop notification server's D-Bus interface, as the servers that stand in for one in
// tests describe it: what the app calls (Notify, GetCapabilities, GetServerInformation,
// CloseNotification) and the click it listens for (ActionInvoked).

namespace brevora::services::testing {

inline constexpr char kNotificationsInterface[] = R"XML(
<node>
  <interface name="org.freedesktop.Notifications">
    <signal name="ActionInvoked">
      <arg type="u"/><arg type="s"/>
    </signal>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities">
      <arg type="as" direction="out"/>
    </method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification">
      <arg type="u" direction="in"/>
    </method>
  </interface>
</node>)XML";

}  // namespace brevora::services::testing
