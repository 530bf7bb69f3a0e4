// Placeholder until the Settings view is built: its header and an honest note. It calls nothing.
export function SettingsView() {
  return (
    <div className="settings-view">
      <div className="view-header">
        <h2>Settings</h2>
        <p className="subtitle">Configure global Varnel behavior</p>
      </div>
      <div className="empty-state">
        <p>This view is not built yet.</p>
      </div>
    </div>
  );
}
