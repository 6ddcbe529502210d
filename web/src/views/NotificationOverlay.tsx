export function NotificationOverlay() {
  return <div className="pc-overlay" data-view="notifications" />;
}
