// Placeholder until the Transforms view is built: the shell's first view, with its header
// and an honest note. It calls nothing.
export function TransformsView() {
  return (
    <div className="transforms-view">
      <div className="view-header">
        <h2>Transforms &amp; Hotkeys</h2>
        <p className="subtitle">Configure which transforms are enabled and their keyboard shortcuts</p>
      </div>
      <div className="empty-state">
        <p>This view is not built yet.</p>
      </div>
    </div>
  );
}
