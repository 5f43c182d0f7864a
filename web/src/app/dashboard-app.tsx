import { Fragment, memo, type RefObject, useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { CoinGradients } from '../components/coin-icon';
import { isAndroid } from '../native/platform';
import { MenuHelpListener } from '../settings/menu-help-listener';
import { DashboardHeader } from './dashboard-header';
import { type DisplaySettings, loadDisplaySettings, panelTitles, saveDisplaySettings, shownPanels } from './display-settings';
import type { OverlayRegistry, PanelId, PanelRegistry, PanelRenderer } from '../domain/panels';
import { useAfterFirstPaint } from '../shared/first-paint';
import { forcedLayout } from '../shared/forced-layout';
import { type FirstFrameShape, rememberFirstFrameCount, rememberedFirstFrameCount } from './first-frame-count';
import { PanelBoundary } from './panel-boundary';
import { dashboardOverlays, dashboardPanels } from './panel-registry';
import type { PanelContext } from './panel-types';
import { PanelManager } from './panel-manager';
import { RecordsRestoredNotice, RecordsUnsavedNotice, useRecordsRestoredNotice, useRecordsUnsaved } from './records-restored-notice';
import { StatusBar } from './status-bar';
import { type FeedCalls, defaultFeedCalls, useFeedRefresh } from '../feeds/use-feed-refresh';
import { useMetalCards } from '../metals/use-metal-cards';
import { useWindowFit, layoutKey } from './use-window-fit';
import {
  CommitStart,
  endFirstRender,
  markFirstFrameFollowed,
  markLayoutEffects,
  markRenderBegin,
  PanelRenderBegin,
  PanelRenderEnd,
  RenderEnd,
} from './first-render-marks';

export interface DashboardAppProps {
  panels?: PanelRegistry<PanelContext>;
  overlays?: OverlayRegistry<PanelContext>;
  /** The feed requests of the refresh cycle; tests hand in their own. */
  feedCalls?: FeedCalls;
}

export function DashboardApp({ panels = dashboardPanels, overlays = dashboardOverlays, feedCalls = defaultFeedCalls }: DashboardAppProps) {
  markRenderBegin();
  const feeds = useFeedRefresh(feedCalls);
  const { statuses } = feeds;
  const cards = useMetalCards(
    { gold: statuses.gold.data, silver: statuses.silver.data, fx: statuses.fx.data },
    feeds.currencySettings,
    feeds.feedSettings,
    feeds.lastRefreshAt,
  );
  const [display, setDisplay] = useState(loadDisplaySettings);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [helpOpen, setHelpOpen] = useState(false);
  const [managerOpen, setManagerOpen] = useState(false);
  const [restoredShown, dismissRestored, restoredRecords, recordsFound] = useRecordsRestoredNotice();
  const unsaved = useRecordsUnsaved();

  const changeDisplay = useCallback((next: DisplaySettings) => {
    setDisplay(next);
    saveDisplaySettings(next);
  }, []);
  const closeSettings = useCallback(() => setSettingsOpen(false), []);
  const closeHelp = useCallback(() => setHelpOpen(false), []);
  const closeManager = useCallback(() => setManagerOpen(false), []);

  const ids = shownPanels(display);
  const { drawn, complete, followed, appRef } = useFirstFrame(ids);
  useEffect(() => {
    if (complete) overlays.preload?.();
  }, [complete, overlays]);

  useWindowFit(
    layoutKey(display, {
      goldLtProvider: feeds.feedSettings.goldLt.provider,
      silverLtProvider: feeds.feedSettings.silverLt.provider,
      fxViaAi: feeds.statuses.fx.data?.viaAi === true,
      refreshed: feeds.lastRefreshAt !== null,
    }) +
      (restoredShown ? '|restored' : '') +
      (unsaved ? '|unsaved' : ''),
    followed,
  );
  // After the fit's own effect, so that a test seeing the mark knows the fit is asked for.
  useEffect(() => {
    if (followed) markFirstFrameFollowed();
  }, [followed]);

  const context: PanelContext = { display, feeds, cards };

  return (
    <div className="app" ref={appRef}>
      <CommitStart />
      <CoinGradients />
      <div className="drag-strip" data-drag-region="true" />
      <DashboardHeader
        android={isAndroid()}
        managerOpen={managerOpen}
        settingsOpen={settingsOpen}
        refreshing={feeds.refreshing}
        onRefresh={() => void feeds.refreshFeeds()}
        onHelp={() => setHelpOpen(true)}
        onToggleManager={() => setManagerOpen((open) => !open)}
        onToggleSettings={() => setSettingsOpen((open) => !open)}
      />
      {restoredShown && <RecordsRestoredNotice onDismiss={dismissRestored} restored={restoredRecords} more={recordsFound} />}
      {unsaved && <RecordsUnsavedNotice />}
      {settingsOpen && <PanelBoundary title="Settings">{overlays.settings?.(context, closeSettings)}</PanelBoundary>}
      <MenuHelpListener />
      {helpOpen && <PanelBoundary title="Help">{overlays.help?.(closeHelp)}</PanelBoundary>}
      {managerOpen && <PanelManager display={display} onChange={changeDisplay} onClose={closeManager} />}
      {ids.slice(0, drawn).map((id) => {
        const render = panels[id];
        // Keyed by id: a moved panel keeps its state, a re-shown one starts afresh.
        return render ? (
          <Fragment key={id}>
            <PanelRenderBegin id={id} />
            <PanelSlot id={id} render={render} context={context} />
            <PanelRenderEnd id={id} />
          </Fragment>
        ) : null;
      })}
      <StatusBar
        statuses={feeds.statuses}
        feedSettings={feeds.feedSettings}
        showGold={display.showGold}
        showSilver={display.showSilver}
        lastRefreshAt={feeds.lastRefreshAt}
      />
      <RenderEnd />
    </div>
  );
}

/** Equal fields, and equal fields of fields that are plain objects (the context's records of records). */
function sameFields(a: object, b: object, depth = 1): boolean {
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  return ka.every((k) => {
    const x: unknown = (a as Record<string, unknown>)[k];
    const y: unknown = (b as Record<string, unknown>)[k];
    if (Object.is(x, y)) return true;
    const plain = (v: unknown): v is object => typeof v === 'object' && v !== null && Object.getPrototypeOf(v) === Object.prototype;
    return depth > 0 && plain(x) && plain(y) && sameFields(x, y, depth - 1);
  });
}

interface PanelSlotProps {
  id: PanelId;
  render: PanelRenderer<PanelContext>;
  context: PanelContext;
}

/**
 * One panel, drawn again only when what the dashboard hands it changes: the
 * dashboard draws itself again for its own reasons (a panel joining the first
 * frame, an overlay opening) without the panels having anything new to show.
 */
const PanelSlot = memo(
  function PanelSlot({ id, render, context }: PanelSlotProps) {
    return <PanelBoundary title={panelTitles[id]}>{render(context)}</PanelBoundary>;
  },
  (before, after) => before.id === after.id && before.render === after.render && sameFields(before.context, after.context, 2),
);

/**
 * How many of the shown panels to draw. The first frame holds only the panels
 * the window shows: before that frame is painted (a layout effect), panels are
 * added, as many at a time as the ones drawn so far suggest fit, until the
 * last one reaches the window's bottom edge. The count the last start needed
 * for the same window and panels is drawn at once, so that as a rule one
 * layout does. The rest join below it once that frame is on screen, where
 * nothing they add can move what the user already sees. `complete` is set
 * once every panel is in; `followed` once the page has gone on from its first
 * frame, so that what any panel left until then (the Dealers card's rows below
 * the window) is drawn too.
 */
function useFirstFrame(ids: readonly PanelId[]): {
  drawn: number;
  complete: boolean;
  followed: boolean;
  appRef: RefObject<HTMLDivElement | null>;
} {
  const count = ids.length;
  const appRef = useRef<HTMLDivElement>(null);
  const [shape] = useState<FirstFrameShape>(() => ({ width: window.innerWidth, height: window.innerHeight, panels: ids }));
  const [firstFrame, setFirstFrame] = useState(() => rememberedFirstFrameCount(shape) ?? 2);
  // The rest come in one go in a task after the first frame's paint. Frames
  // may come before that task, so the window's fit waits for it (`followed`).
  const followed = useAfterFirstPaint();
  const measured = useRef(false);
  const complete = followed || firstFrame >= count;

  useLayoutEffect(() => {
    if (measured.current) return;
    markLayoutEffects();
    // The status bar is always the container's last child: the panel before
    // it is the last one drawn.
    const app = appRef.current;
    const last = app?.lastElementChild?.previousElementSibling;
    const bottom = last ? forcedLayout(() => last.getBoundingClientRect().bottom) : 0;
    if (!complete && bottom < window.innerHeight) {
      // Each measurement lays the page out again, so guess how many more fit.
      const top = app?.querySelector('.header')?.getBoundingClientRect().bottom ?? 0;
      const each = (bottom - top) / firstFrame;
      const more = each > 0 ? Math.ceil((window.innerHeight - bottom) / each) : 1;
      setFirstFrame((n) => n + Math.max(1, more));
      return;
    }
    measured.current = true;
    // For `make bench`: what the first frame shows is in the document.
    endFirstRender();
    if (!followed) rememberFirstFrameCount(shape, panelsNeeded(last ?? null, Math.min(firstFrame, count), window.innerHeight));
  }, [complete, followed, firstFrame, count, shape]);

  return { drawn: complete ? count : firstFrame, complete, followed, appRef };
}

/**
 * Of the `drawn` panels ending with `last`, how many it takes to reach the
 * window's bottom edge: the trailing ones that start below it are not needed.
 * The page is laid out already, so these reads cost no layout.
 */
function panelsNeeded(last: Element | null, drawn: number, height: number): number {
  let needed = drawn;
  for (let panel = last; panel && needed > 1 && panel.getBoundingClientRect().top >= height; panel = panel.previousElementSibling)
    needed -= 1;
  return needed;
}
