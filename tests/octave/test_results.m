% More results, a fresh start, progress lines, an output function and the plot of a run.

graphics_toolkit('gnuplot');
fitness = @(x) sum(x);
config = {'defaults', ''; 'datatype', 'real'; 'length', '3'; 'population', '8'; 'generations', '5'; 'seed', '4'};

% [best, record, fval, population, scores]
[best, record, fval, population, scores] = tarnel(fitness, config);
check(isequal(size(population), [3 8]) && isequal(size(scores), [8 1]), 'sizes %s %s', ...
      mat2str(size(population)), mat2str(size(scores)));
check(fval == sum(best) && fval == max(scores) && fval == record(end, 2), 'fval %g', fval);
check(all(abs(scores - sum(population, 1)') == 0), 'scores are not the columns'' fitness');
check(any(all(population == best, 1)), 'best is not a member of the population');

% {'defaults', ''} first: the same call after other settings gives the same result, counter included.
tarnel(fitness, {'datatype', 'integer'; 'length', '6'; 'mutation', 'gaussian'; 'generations', '3'});
[again, again_record] = tarnel(fitness, config);
check(isequal(again, best) && isequal(again_record, record), 'defaults did not start afresh');

% progress_interval: 0 for none, otherwise every that many generations.
text = evalc('tarnel([], {''defaults'', ''''; ''progress_interval'', ''0''; ''generations'', ''30''});');
check(isempty(strtrim(text)), 'progress_interval 0 printed [%s]', text);
text = evalc('tarnel([], {''defaults'', ''''; ''progress_interval'', ''4''; ''generations'', ''9''});');
check(numel(strfind(text, ',')) == 4 && ~isempty(strfind(text, '     8,')), 'progress_interval 4 printed [%s]', text);

% An output function that asks to stop after the third generation: a normal end.
global watched
watched = {};
[best, record] = tarnel(fitness, [config; {'output_function', 'watch_three'}]);
check(numel(watched) == 3 && isequal(watched{3}{2}, record(3, :)) && isequal(size(watched{3}{3}), [3 1]), ...
      'output function calls: %d', numel(watched));
check(rows(record) == 5 && all(record(4:5, :)(:) == 0), 'rows after the stop: %s', mat2str(record));
tarnel([], {'output_function', ''});

% tarnel_plot: a record to PNG, and the live plot as an output function, without a display.
tarnel_plot(record, 'record.png');
check(exist('record.png', 'file') == 2, 'no record.png');
set(0, 'defaultfigurevisible', 'off');
[best, record] = tarnel(fitness, [config; {'output_function', 'tarnel_plot'}]);
check(rows(record) == 5 && record(5, 1) == 5, 'the run with tarnel_plot did not run to its end');
lines = findobj(gcf(), 'type', 'line');
check(numel(lines) >= 2, 'the live plot has no lines');
print(gcf(), '-dpng', 'live.png');
check(exist('live.png', 'file') == 2, 'no live.png');
close all;

% The fitness axis: logarithmic when every value is above 0 and they span more than a factor of 10
% (a minimising run's best would vanish into the axis), linear otherwise; no toolkit notice.
scale_cases = {
  [1 0.5 60; 2 0.1 50; 3 0.01 40], 'log'
  [1 2 3; 2 3 4], 'linear'
  [1 0 5; 2 0 6], 'linear'
  [1 -2 30; 2 -1 20], 'linear'
};
for k = 1:rows(scale_cases)
  lastwarn('');
  h = tarnel_plot(scale_cases{k, 1});
  check(strcmp(get(get(h(1), 'parent'), 'yscale'), scale_cases{k, 2}), 'case %d: %s axis', k, ...
        get(get(h(1), 'parent'), 'yscale'));
  check(isempty(lastwarn()), 'case %d warned: %s', k, lastwarn());
  close all;
end
lastwarn('');
tarnel_plot(scale_cases{1, 1}, 'scaled.png');
check(isempty(lastwarn()) && exist('scaled.png', 'file') == 2, 'saving warned: %s', lastwarn());
tarnel([], {'defaults', ''});
disp('test_results passed');

% 'vectorized','on': one call per evaluation step with a length x n matrix, the same results.
global batch_calls
batch_calls = 0;
vconfig = [config; {'reevaluate', 'on'; 'mutation', 'gaussian'}];
[b1, r1, f1, p1, s1] = tarnel(@(x) sum(sin(3 * x) .* x), [vconfig; {'vectorized', 'off'}]);
[b2, r2, f2, p2, s2] = tarnel('batch_sum', [vconfig; {'vectorized', 'on'}]);
check(isequal(b1, b2) && isequal(r1, r2) && isequal(f1, f2) && isequal(p1, p2) && isequal(s1, s2), ...
      'vectorized results differ');
check(batch_calls > 0 && batch_calls <= 2 * 6, 'vectorized calls: %d', batch_calls);
tarnel([], {'defaults', ''});
disp('test_results passed (vectorized)');
