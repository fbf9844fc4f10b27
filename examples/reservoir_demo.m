% Reservoir demo: the firm release of one reservoir, found by tarnel's built-in "singres" model.
%
% 45 years of synthetic monthly inflow (examples/reservoir/inflow.csv, made by make_series.py
% with a seeded seasonal lognormal AR(1) model) feed a 250 hm3 reservoir with seasonal
% evaporation, a minimum release of 8 and a maximum of 60 hm3 a month. The genetic algorithm
% finds twelve monthly release targets (mode 2) and one release for every month (mode 1);
% mode 1 is compared with the firm yield the sequent-peak method gives for the same data.
%
% Run it with scripts/demo, or from the repository root after scripts/setup:
%   octave-cli examples/reservoir_demo.m
% Environment: TARNEL_BUILD_DIR (default build) holds tarnel.mex and cli/tarnel;
% DEMO_OUTPUT_DIR (default <build>/reservoir_demo) receives the plots.

1;  % a script file, so that the functions below can follow

function [release, storage, spill] = simulate(targets, inflow, evaporation, K, S0)
  % The water balance of the model for fixed targets, without borrowing (not needed here:
  % the targets found never bring a month below the minimum release).
  T = numel(inflow);
  R = numel(targets);
  release = zeros(T, 1); storage = zeros(T, 1); spill = zeros(T, 1);
  S = S0;
  for i = 1:T
    W = S + inflow(i) - evaporation(i);
    rel = min(W, targets(mod(i - 1, R) + 1));
    st = W - rel;
    if st > K
      spill(i) = st - K;
      st = K;
    end
    release(i) = rel; storage(i) = st; S = st;
  end
end

function targets = decode(bits, R, A, B)
  % The model's reading of a bit chromosome: R equal fields, all zeros -> A, all ones -> B.
  g = numel(bits) / R;
  fields = reshape(bits(:), g, R);
  h = (2 .^ (g - 1:-1:0)) * fields;
  half = (2 ^ g - 1) / 2;
  targets = ((A + B) / 2 + (h(:) - half) / half * (B - A) / 2);
end

function D = sequent_peak_yield(inflow, evaporation, K)
  % Largest constant release whose sequent-peak storage requirement fits in K, for a
  % reservoir that starts full: the deficit grows by D + E - Q and never falls below 0.
  lo = 0; hi = max(inflow(:));
  for iteration = 1:100
    D = (lo + hi) / 2;
    deficit = 0; worst = 0;
    for i = 1:numel(inflow)
      deficit = max(0, deficit + D + evaporation(i) - inflow(i));
      worst = max(worst, deficit);
    end
    if worst <= K
      lo = D;
    else
      hi = D;
    end
  end
  D = lo;
end

here = fileparts(mfilename('fullpath'));
root = fileparts(here);
build = getenv('TARNEL_BUILD_DIR');
if isempty(build)
  build = fullfile(root, 'build');
end
out_dir = getenv('DEMO_OUTPUT_DIR');
if isempty(out_dir)
  out_dir = fullfile(build, 'reservoir_demo');
end
if ~exist(out_dir, 'dir')
  mkdir(out_dir);
end
addpath(build);

data = fullfile(here, 'reservoir');
inflow = csvread(fullfile(data, 'inflow.csv'));        % 12 rows (months) x 45 columns (years)
evaporation = csvread(fullfile(data, 'evaporation.csv'));
K = 250; S0 = 250; X = 0; A = 8; B = 60; P = 0;         % hm3; P = 0: borrowing mode
bits_per_target = 16;
[months, years] = size(inflow);
printf('Reservoir: capacity %g hm3, starts full, release between %g and %g hm3/month\n', K, A, B);
printf('Inflow: %d years, mean %.2f hm3/month, driest month %.2f; evaporation %.2f hm3/month on average\n\n', ...
       years, mean(inflow(:)), min(inflow(:)), mean(evaporation(:)));

% Mode 2: one target per calendar month (the rows of P1).
cfg2 = {'population', '100'; 'generations', '1000'; 'length', num2str(months * bits_per_target); ...
        'seed', '11'; 'first_generation', '0'};
tic;
% evalc keeps the progress lines (one every tenth generation) off the screen.
progress = evalc('[best2, record2] = tarnel(''singres'', cfg2, inflow, evaporation, K, S0, X, A, B, 2, P);');
time2 = toc;
targets2 = decode(best2, months, A, B);
release2 = simulate(targets2, inflow(:), evaporation(:), K, S0);
firm2 = min(reshape(release2, months, years), [], 2);
names = {'Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'};
printf('Mode 2, one release target per calendar month (%.1f s):\n', time2);
printf('  month   target   firm release\n');
for m = 1:months
  printf('  %s   %7.2f   %7.2f\n', names{m}, targets2(m), firm2(m));
end
printf('  mean firm release %.3f hm3/month (GA fitness %.3f)\n\n', mean(firm2), record2(end, 2));
% The targets found never bring a month below the minimum, so the model's score is this mean.
assert(abs(mean(firm2) - record2(end, 2)) < 1e-9, 'mode 2: the simulated firm releases do not give the fitness');

% Mode 1: one release for every month.
cfg1 = {'population', '60'; 'generations', '300'; 'length', num2str(bits_per_target); ...
        'seed', '7'; 'first_generation', '0'};
tic;
progress = evalc('[best1, record1] = tarnel(''singres'', cfg1, inflow, evaporation, K, S0, X, A, B, 1, P);');
time1 = toc;
target1 = decode(best1, 1, A, B);
[release1, storage1, spill1] = simulate(target1, inflow(:), evaporation(:), K, S0);
ga_yield = record1(end, 2);
sp_yield = sequent_peak_yield(inflow(:), evaporation(:), K);
step = (B - A) / (2 ^ bits_per_target - 1);
printf('Mode 1, one release for every month (%.1f s):\n', time1);
printf('  GA firm release          %.4f hm3/month (target %.4f)\n', ga_yield, target1);
printf('  sequent-peak firm yield  %.4f hm3/month\n', sp_yield);
printf('  the GA is %.4f below it (%.3f %%); one step of a %d-bit target is %.4f\n\n', ...
       sp_yield - ga_yield, 100 * (sp_yield - ga_yield) / sp_yield, bits_per_target, step);
% No constant release above the sequent-peak yield fits; the GA should come within a step or two.
assert(ga_yield <= sp_yield + 1e-9 && sp_yield - ga_yield <= 2 * step, ...
       'mode 1: firm release %.6f against the sequent-peak yield %.6f', ga_yield, sp_yield);

% The same mode 1 case through the command-line tarnel: the same seed gives the same best.
cli = fullfile(build, 'cli', 'tarnel');
if exist(cli, 'file')
  cmd = sprintf(['"%s" --quiet singres population=60 generations=300 length=%d seed=7 first_generation=0 ' ...
                 '"%s" "%s" %g %g %g %g %g 1 %g'], cli, bits_per_target, fullfile(data, 'inflow.csv'), ...
                fullfile(data, 'evaporation.csv'), K, S0, X, A, B, P);
  [status, text] = system(cmd);
  cli_best = sscanf(text, '%f');
  if status == 0 && isequal(cli_best(:), best1(:))
    printf('Command line: %s\n  gives the same best chromosome as Octave.\n\n', cmd);
  else
    error('Command line: %s\n  status %d, best differs from Octave', cmd, status);
  end
end

warning('off', 'Octave:gnuplot-graphics');
graphics_toolkit('gnuplot');
f = figure('visible', 'off');
plot(record2(:, 1), record2(:, 2), 'b-', record2(:, 1), record2(:, 3), 'r-');
xlabel('generation'); ylabel('fitness (mean firm release, hm3/month)');
legend('best', 'worst', 'location', 'east');
title('Mode 2 run record');
print(f, '-dpng', fullfile(out_dir, 'run_record.png'));
close(f);

f = figure('visible', 'off');
t = (1:numel(storage1)) / 12;
[~, storage2] = simulate(targets2, inflow(:), evaporation(:), K, S0);
plot(t, storage1, 'b-', t, storage2, 'r-', [t(1) t(end)], [K K], 'k--');
xlim([0 years]); ylim([0 1.05 * K]);
xlabel('year'); ylabel('storage at month end (hm3)');
legend(sprintf('mode 1, release %.2f', target1), 'mode 2, monthly targets', 'capacity', ...
       'location', 'northoutside', 'orientation', 'horizontal');

print(f, '-dpng', fullfile(out_dir, 'storage.png'));
close(f);
printf('Plots: %s and %s\n', fullfile(out_dir, 'run_record.png'), fullfile(out_dir, 'storage.png'));
