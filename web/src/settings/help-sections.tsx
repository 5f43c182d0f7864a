// The manual's text: fixed English describing what the dashboard does.
import type { ReactNode } from 'react';
import { isAndroid } from '../native/platform';
import { appVersion } from '../shared/app-version';
import { HelpKey as K, HelpSection } from './help-parts';

function HelpGraph({ n, name, children }: { n: number; name: string; children: ReactNode }) {
  return (
    <div className="help-graph">
      <div className="help-graph-name">
        {n} {'\u00a0'}
        {name}
      </div>
      {children}
    </div>
  );
}

function WhereThisManualLives() {
  if (isAndroid()) {
    return (
      <>
        This manual lives under <K>?</K> in the header, and <K>✕</K> closes it.
      </>
    );
  }
  // No menu bar on this desktop: the application menu is the title strip's ☰ button.
  return (
    <>
      This manual lives in the window's <K>☰</K> menu, top right, under <K>Help ▸ Orvanta UK Help</K>, and <K>esc</K> closes it.
    </>
  );
}

export function HelpSections() {
  return (
    <>
      <HelpSection title="Quick start" open>
        <p>
          Orvanta UK tracks the spot price of gold and silver, what your own stack is worth against what you paid for it, and what UK
          dealers are charging for the coins you buy.
        </p>
        <p>
          Spot prices work straight away. Three things are opt-in: <b>long-term charts</b> (a free API key or a chart URL in <K>⚙</K>),{' '}
          <b>holdings</b> (set a PIN on the Metal Holding panel, then add what you own) and <b>dealer prices</b> (paste a dealer&apos;s
          product page).
        </p>
        <p>
          <K>↻</K> refreshes every feed now — otherwise spot refreshes itself every 5 minutes. <K>⇅</K> arranges the dashboard, and <K>⚙</K>{' '}
          holds the data sources, currency and appearance. <WhereThisManualLives />
        </p>
        <p>
          All data you add is held locally on this device. Nothing is uploaded — there&apos;s no account, no telemetry, and no server of
          ours.
        </p>
      </HelpSection>

      <HelpSection title="The gold & silver cards">
        <p>
          The big figure is the spot price <b>per troy ounce</b>, in the headline currency (<K>⚙</K> ▸ Price per ounce). Spot is quoted in
          USD and converted with your FX feed.
        </p>
        <p>
          Below it is the same price <b>per gram</b> in the app currency, with the change since today&apos;s first reading. Both turn red
          together when the metal is down on the day, and keep the normal colour when it is level or up — measured from the same point.
          Hover to see the time and value of today&apos;s opening reading.
        </p>
        <p>
          <b>Sovereign intrinsic</b> (gold card) is the melt value of the 7.32 g of fine gold in a full sovereign, with no dealer premium.
          The silver card shows its per-ounce equivalent in the app currency.
        </p>
        <p>
          Opposite sits the <b>preferred dealer&apos;s</b> latest price when you have starred one (<K>★</K> on a dealer row), with its coin
          and dealer name. It carries that dealer row&apos;s flash alarm; clicking it while it flashes dismisses both.
        </p>
        <p>
          An <K>AI</K> tag on the headline means that price was read by your AI from a fallback page because the normal feed failed.
        </p>
      </HelpSection>

      <HelpSection title="The graphs — what each one is tracking" open>
        <p className="help-lead">
          Four pictures, and they answer four different questions: the shape of the price today, the shape of the price over years, how your
          own position is doing, and what that position actually consists of.
        </p>
        <HelpGraph n={1} name="Intraday chart — the wide candle chart at the foot of each metal card">
          <p>
            <b>What a reading is:</b> one spot price per successful refresh — one every 5 minutes, <em>only while the app is open</em>. A
            failed refresh adds nothing, so a dead feed never shows as a flat stretch.
          </p>
          <p>
            <b>What a candle is.</b> Readings are grouped into equal slices of time. The thin line spans the slice&apos;s high and low, the
            box its open and close. <b>Green means it closed above where it opened</b>, red below: the colour compares the slice with
            itself, not with its neighbour. A box thinned to a sliver is a slice that ended where it began.
          </p>
          <p>
            <b>The slice picks itself.</b> The chart aims for about two dozen readable candles: slices start at 5 minutes and step up
            through 10, 15 and 30 minutes, an hour and beyond as the archive grows. There is nothing to set.
          </p>
          <p>
            <b>Closed-app stretches are skipped.</b> Time is to scale <em>within</em> a stretch of recording; a gap such as a night or a
            week away is drawn as a short <b>dashed bridge</b> instead of its true share of the width, as trading charts drop weekends and
            nights. Faint vertical rules mark Monday mornings, or the 1st of each month once the chart spans more than about twelve weeks.
          </p>
          <p>
            <b>The scale is relative, not absolute.</b> <K>H</K> and <K>L</K> are the highest and lowest prices in view, and the height is
            exactly that range, so a quiet day still fills the frame: read the shape, and H/L for how much it means. Bottom left is the
            calendar range covered, bottom right the elapsed span (<K>3h 25m</K>, <K>2d 6h</K>), which gains <K>· gaps</K> when the app was
            closed for part of it.
          </p>
          <p>
            Two readings are needed before anything is drawn. Every sample is archived on this device: <K>⚙</K> ▸ Price history tells you
            how many there are, exports all of them as a CSV and merges a backup back in.
          </p>
        </HelpGraph>
        <HelpGraph n={2} name="Long-term sparkline — the small line at the top right of each metal card">
          <p>
            <b>What a point is:</b> one monthly average, up to 20 years back. It stays hidden until you turn on a long-term source in{' '}
            <K>⚙</K> — a free Gold API key or a chart-JSON URL; the app ships no price history. It is fetched at most once a day and cached,
            so it shows at once on the next launch.
          </p>
          <p>
            <b>The range buttons</b> <K>1Y</K> <K>5Y</K> <K>10Y</K> <K>20Y</K> slice the same downloaded series without a new fetch; gold
            and silver each remember their own choice.
          </p>
          <p>
            <b>The percentage</b> is the change from the first visible point to the last over the selected range. Line and number share one
            colour: green when the range ends higher, red when lower. Under 10% it carries one decimal, above that whole numbers.
          </p>
          <p>It is scaled to its own high and low, with no axis: it&apos;s a glance, not a trading chart.</p>
        </HelpGraph>
        <HelpGraph n={3} name="Cost → Intrinsic — the weekly bars on the left of Metal Holding">
          <p>
            <b>What a bar is:</b> one calendar week — how far the melt value of everything you hold sat{' '}
            <em>above or below what you paid for it</em>, in per cent. It is the only graph about you rather than the market.
          </p>
          <p>
            The dashed middle line is <b>0% — break even at melt</b>. Bars rise green above it and drop red below; a new stack normally
            starts red, because coins are bought over premium.
          </p>
          <p>
            <b>The height is relative.</b> The bars are symmetrical about zero and scaled by the largest bar shown; hover a bar for its week
            and figure. The live percentage in the summary row is today&apos;s value of the same measure.
          </p>
          <p>
            One bar is added per week while the app runs, also while the panel is locked. A week is <em>skipped</em> rather than counted as
            zero when a price feed was down. The record clears itself when every holding is removed, and <K>Reset</K> beside the title
            starts it afresh.
          </p>
        </HelpGraph>
        <HelpGraph n={4} name="Your stack — the coin columns beside those bars">
          <p>
            <b>What a column is:</b> one coin type you hold, seen edge-on, its height the number held. One column per type, tallest first,
            with the count underneath; hover for the full name.
          </p>
          <p>
            The bars say how the position is <em>doing</em>; this says what the position <em>is</em>. Twenty sovereigns and one bar look
            like twenty sovereigns and one bar.
          </p>
          <p>
            The coins thin out so the tallest column always fits, keeping the columns proportional. Bars and custom entries get columns too.
          </p>
        </HelpGraph>
      </HelpSection>

      <HelpSection title="Metal Holding — your stack">
        <p>
          The panel is PIN-locked. The first PIN you type sets it; there is no recovery, and the PIN travels inside your backup file.{' '}
          <K>🔒</K> locks it again.
        </p>
        <p>
          Three ledgers: <b>Gold Sovereigns</b>, <b>Gold Other</b> (Britannia, ½ Britannia, or Custom) and <b>Silver</b> (1oz Britannia,
          10oz bar, 1kg bar, or Custom). The add row takes date, type, price paid, quantity and seller; a quantity above 1 makes that many
          separate rows.
        </p>
        <p>
          <K>All</K> is the fourth tab: everything you hold in one list, with its coin beside it. Sorting runs across the whole list (
          <K>Cost</K> finds the dearest item), and editing and deleting work as in the ledgers. It cannot add, since an item has to belong
          to a ledger.
        </p>
        <p>
          <b>Custom means fine metal content in grams</b>, not gross weight. A 1oz Krugerrand is 31.1g fine but weighs 33.9g; entering the
          gross weight overstates what you own.
        </p>
        <p>
          <K>Date</K> and <K>Cost</K> sort the list; clicking the active one reverses it, and the choice is remembered. Sorting is display
          only. The dealer box of each row is editable in place.
        </p>
        <p>
          <K>💾</K> saves two files at once: a <b>JSON backup</b> (every item, the weekly graph history and the PIN — the one that can be
          restored) and a <b>CSV</b> for spreadsheets, which cannot be restored. <K>⬇</K> restores a backup from a file or pasted text:{' '}
          <em>Replace</em> swaps in the backup&apos;s ledgers and PIN, <em>Merge</em> adds its items and keeps the current PIN. Backups from
          the Übersicht quenderwick import here directly.
        </p>
      </HelpSection>

      <HelpSection title="Dealer prices">
        <p>
          Paste a dealer&apos;s <b>product page</b> URL, name it and say which coin it is. The app reads the asking price and shows its{' '}
          <b>premium over melt</b>, the number worth comparing between dealers.
        </p>
        <p>
          The routes, in order: structured price data published by the page, the quantity-1 row of a bulk-price table, the page rendered in
          a real browser view (for sites that build their prices with scripts), and finally your AI. What is read must also appear in the
          page&apos;s visible text and sit within a believable premium band — otherwise it refuses rather than saves a wrong number. The
          label under each row names the route and the time.
        </p>
        <p>
          <K>↻</K> checks one row, the ↻ in the card header checks them all, and rows re-check themselves every 30 minutes while the app is
          open. A reading over 6 hours old turns amber. Rows are listed cheapest first, unpriced ones last.
        </p>
        <p>
          <K>✎</K> enters a price by hand (the one route with no validation). <K>⚐</K> sets a flash alarm that strobes when the price falls
          to your target; <K>Dismiss</K> stops it, and it re-arms when the price climbs back above the trigger. <K>☆</K> marks the preferred
          dealer of the metal (one each for gold and silver) and mirrors its price onto the metal card.
        </p>
      </HelpSection>

      <HelpSection title="Dashboard, appearance & window">
        <p>
          <K>⇅</K> opens the panel manager: show, hide and reorder Gold, Silver, Holdings and Dealers however you like. Hiding a metal
          doesn&apos;t delete anything — its holdings and dealer rows are still there. At least one panel must stay visible.
        </p>
        <p>
          <K>⚙</K> ▸ Appearance carries a Dark/Light/System theme and a transparency slider for how much desktop shows through the window.
          The window is resized by dragging its edge, and remembers nothing else you need to worry about.
        </p>
        <p>
          The dots along the bottom are one per live feed: green is a good last fetch, red means that feed failed — hover for the error. A
          failed feed keeps showing its last good value rather than blanking, and never takes the others down with it. The time at the right
          is the last refresh.
        </p>
      </HelpSection>

      <HelpSection title="Data sources & AI">
        <p>
          Every price comes from a source <em>you</em> choose in <K>⚙</K>: spot for each metal, the USD→currency rate and optionally
          long-term history, each a named provider or your own JSON URL. <K>Restore feed defaults</K> puts the pickers back without
          discarding any API key you&apos;ve pasted.
        </p>
        <p>
          The optional AI is <b>bring-your-own</b> (Claude, OpenAI, or any OpenAI-compatible endpoint) and is used in exactly two places: a
          dealer page with no readable price, and a failed feed that has a fallback page. The app fetches the page and hands over the text;
          the AI never browses the web. The key is stored only in this app on this device, and <K>Reset AI settings</K> is separate from the
          feed reset so neither can wipe the other.
        </p>
      </HelpSection>

      <HelpSection title="Privacy & the small print">
        <p>
          Your holdings, PIN, dealer rows and price history never leave this device, and your API keys are stored only here. There is no
          account, no telemetry and no server of ours — the app ships no data service at all, which is why it isn&apos;t a subscription.
        </p>
        <p>
          The one thing that ever sends anything outward is the optional AI, and only if you switch it on: it passes the dealer page&apos;s
          text and your key to the provider you chose. It is off until you set it up, and your holdings are never part of it.
        </p>
        <p>
          Prices are informational. Spot figures depend on whichever feed you chose, dealer prices are a reading of a public web page at a
          moment in time, and intrinsic values are melt only. Nothing here is financial advice.
        </p>
        <p className="help-version">Orvanta UK v{appVersion} Tobrelly - TBLY</p>
      </HelpSection>
    </>
  );
}
